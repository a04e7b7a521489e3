#include "TextViewPrivate.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <Entry.h>
#include <Message.h>
#include <ToolkitGlue.h>

using namespace text_view;

// --- Files dropped on the view, and edits made in one step ---

namespace {

int HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The local path of a "file://" address ("file:///p" or "file://localhost/p", %-escaped);
// false for anything else.
bool FilePathOfUri(const std::string& uri, std::string* path)
{
	const std::string scheme = "file://";
	if (uri.compare(0, scheme.size(), scheme) != 0)
		return false;
	size_t slash = uri.find('/', scheme.size());
	if (slash == std::string::npos)
		return false;
	std::string host = uri.substr(scheme.size(), slash - scheme.size());
	if (!host.empty() && host != "localhost")
		return false;
	path->clear();
	for (size_t i = slash; i < uri.size(); i++) {
		char c = uri[i];
		if (c == '%') {
			int high = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
			int low = i + 2 < uri.size() ? HexValue(uri[i + 2]) : -1;
			if (high < 0 || low < 0)
				return false;
			c = static_cast<char>(high * 16 + low);
			i += 2;
			if (c == '\0')
				return false;
		}
		path->push_back(c);
	}
	return true;
}

}  // namespace

// A drop whose text is a list of file:// addresses (text/uri-list, one a line) is files,
// not text: they go to the view as B_SIMPLE_DATA with their "refs", as the Be API drops
// files. Toolkit lock held, on the main thread.
bool BTextView::Impl::ReceiveDroppedFiles(const char* text, int length)
{
	if (text == nullptr || length <= 0)
		return false;
	std::string list(text, strnlen(text, length));
	BMessage* message = new BMessage(B_SIMPLE_DATA);
	int32 count = 0;
	size_t start = 0;
	while (start < list.size()) {
		size_t end = list.find('\n', start);
		if (end == std::string::npos)
			end = list.size();
		std::string line = list.substr(start, end - start);
		start = end + 1;
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty() || line[0] == '#')
			continue;
		std::string path;
		if (!FilePathOfUri(line, &path)) {
			delete message;
			return false;
		}
		entry_ref ref(path.c_str());
		message->AddRef("refs", &ref);
		count++;
	}
	if (count == 0) {
		delete message;
		return false;
	}
	message->AddBool("was_dropped", true);
	toolkit_post_to_view(view, message);
	return true;
}

// Replaces the bytes from start to end (clipped to the text) with `text`: one undo step,
// however large, and the caret after the new text.
void BTextView::Replace(int32 start, int32 end, const char* text, int32 length)
{
	std::string value;
	if (text != nullptr && length > 0)
		value.assign(text, static_cast<size_t>(length));
	ToolkitLock lock;
	int total = impl_->buffer->length();
	int from = Clamp(std::min(start, end), 0, total);
	int to = Clamp(std::max(start, end), 0, total);
	if ((from == to && value.empty()) || !impl_->Fits(static_cast<size_t>(to - from), value.size()))
		return;
	{
		Impl::EditScope scope(impl_, kEditOther);
		impl_->buffer->Put(from, to, value);
	}
	impl_->Seal();
	impl_->Place(from + static_cast<int>(value.size()));
}
