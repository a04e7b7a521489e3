// The identity every window of the program shares on the desktop: its X class (WM_CLASS),
// which desktop entries name in StartupWMClass to group windows with their launcher, and
// its icon.
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <Application.h>

#include "AppIcon.h"
#include "ToolkitPrivate.h"

// The icon resource is optional: programs without one (the tests) link these as null.
extern const app_icon_image app_icon_images[] __attribute__((weak));
extern const int32 app_icon_image_count __attribute__((weak));

namespace {

// "application/x-vnd.Scrivlet" gives "scrivlet"; the toolkit writes WM_CLASS as that
// name and its capitalised form ("scrivlet", "Scrivlet").
std::string class_from_signature(const char* signature)
{
	std::string name = signature != nullptr ? signature : "";
	size_t cut = name.find_last_of("/.");
	if (cut != std::string::npos)
		name.erase(0, cut + 1);
	std::string xclass;
	for (char c : name) {
		if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
			xclass += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	}
	return xclass;
}

}  // namespace

void toolkit_use_app_identity()
{
	static std::once_flag once;
	std::call_once(once, [] {
		if (be_app != nullptr) {
			std::string xclass = class_from_signature(be_app->Signature());
			if (!xclass.empty())
				Fl_Window::default_xclass(xclass.c_str());
		}
		if (&app_icon_image_count == nullptr)
			return;
		std::vector<std::unique_ptr<Fl_RGB_Image>> images;
		std::vector<const Fl_RGB_Image*> list;
		for (int32 i = 0; i < app_icon_image_count; i++) {
			const app_icon_image& icon = app_icon_images[i];
			images.push_back(std::make_unique<Fl_RGB_Image>(icon.rgba, icon.size, icon.size, 4));
			list.push_back(images.back().get());
		}
		// The toolkit copies the images.
		Fl_Window::default_icons(list.data(), static_cast<int>(list.size()));
	});
}
