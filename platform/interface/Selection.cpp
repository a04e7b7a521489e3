// Large X selections, both ways, for every toolkit widget of the program.
//
// The toolkit serves and fetches the clipboard and the primary selection itself, but its
// receiver of an incremental transfer (the INCR protocol of the ICCCM, which owners use
// for anything larger than the server's request size) writes past its buffer, and it
// sends a text of its own in one property, which the server refuses beyond its largest
// request. So the kit sees the selection events before the toolkit does and takes those
// two cases over:
//
// - Receiving: when the answer to one of the toolkit's requests is an INCR property, the
//   kit fetches the pieces as they come (each PropertyNotify of a new piece, read and
//   deleted), and hands the whole text to the widget that asked, as the toolkit would
//   (FL_PASTE). A text beyond kLargestPaste is drained and dropped; an owner that stops
//   sending is given up after a while. Either way the widget is told, and nothing waits.
// - Sending: a request for a text of ours larger than the server's request size is
//   answered with INCR: the size first, then a piece each time the requestor has deleted
//   the last one, then an empty piece.
//
// Everything here runs on the main thread, inside the toolkit's event handling, with the
// toolkit lock held.
#include "ToolkitPrivate.h"

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>

#include <FL/Fl.H>
#include <FL/x.H>

// The toolkit's own record of its selections and of the widget that waits for one.
extern Fl_Widget* fl_selection_requestor;
extern char* fl_selection_buffer[2];
extern int fl_selection_length[2];
extern const char* fl_selection_type[2];
extern Window fl_message_window;  // the window that owns the toolkit's selections

namespace {

// Without a piece for this long, a transfer is given up.
const double kSilenceSeconds = 5;

struct Atoms {
	Atom incr, utf8, text, targets, clipboard, text_plain, text_plain_utf8;
};

const Atoms& atoms()
{
	static Atoms a;
	static bool made = false;
	if (!made) {
		made = true;
		a.incr = XInternAtom(fl_display, "INCR", False);
		a.utf8 = XInternAtom(fl_display, "UTF8_STRING", False);
		a.text = XInternAtom(fl_display, "TEXT", False);
		a.targets = XInternAtom(fl_display, "TARGETS", False);
		a.clipboard = XInternAtom(fl_display, "CLIPBOARD", False);
		a.text_plain = XInternAtom(fl_display, "text/plain", False);
		a.text_plain_utf8 = XInternAtom(fl_display, "text/plain;charset=utf-8", False);
	}
	return a;
}

// The most bytes one property change may carry: the server's request size (without big
// requests), less room for the request's own fields.
size_t piece_size()
{
	long units = XMaxRequestSize(fl_display);
	long bytes = units * 4 - 1024;
	return bytes > 4096 ? static_cast<size_t>(bytes) : 4096;
}

// Makes sure the window reports changes of its properties to this program.
void watch_properties(Window window)
{
	XWindowAttributes attributes;
	if (XGetWindowAttributes(fl_display, window, &attributes) == 0)
		return;
	if ((attributes.your_event_mask & PropertyChangeMask) == 0)
		XSelectInput(fl_display, window, attributes.your_event_mask | PropertyChangeMask);
}

// --- receiving ---

struct Incoming {
	bool active = false;
	Window window = 0;
	Atom property = 0;
	Fl_Widget* receiver = nullptr;
	std::shared_ptr<Fl_Widget_Tracker> tracker;  // tells whether the receiver is gone
	std::string text;
	bool too_large = false;
	bool latin1 = false;
};
Incoming incoming;

std::map<const Fl_Widget*, std::function<void(PasteFailure)>>& failure_hooks()
{
	static auto* hooks = new std::map<const Fl_Widget*, std::function<void(PasteFailure)>>;
	return *hooks;
}

// The widget that asked, remembered when the transfer starts, gets the text only while
// it lives and the toolkit has not moved on to another request since.
bool receiver_alive(Fl_Widget* receiver)
{
	return receiver != nullptr && incoming.tracker != nullptr && !incoming.tracker->deleted()
		&& fl_selection_requestor == receiver;
}

void tell_failure(Fl_Widget* receiver, PasteFailure failure)
{
	auto& hooks = failure_hooks();
	auto it = hooks.find(receiver);
	if (it != hooks.end() && it->second)
		it->second(failure);
}

void silence(void*);

void end_incoming()
{
	Fl::remove_timeout(silence);
	incoming = Incoming();
}

void silence(void*)
{
	if (!incoming.active)
		return;
	Fl_Widget* receiver = incoming.receiver;
	bool alive = receiver_alive(receiver);
	XDeleteProperty(fl_display, incoming.window, incoming.property);
	end_incoming();
	if (alive) {
		fl_selection_requestor = nullptr;
		tell_failure(receiver, kPasteNoAnswer);
	}
}

std::string latin1_to_utf8(const std::string& bytes)
{
	std::string out;
	out.reserve(bytes.size());
	for (unsigned char c : bytes) {
		if (c < 0x80) {
			out += static_cast<char>(c);
		} else {
			out += static_cast<char>(0xc0 | (c >> 6));
			out += static_cast<char>(0x80 | (c & 0x3f));
		}
	}
	return out;
}

void finish_incoming()
{
	Fl_Widget* receiver = incoming.receiver;
	bool alive = receiver_alive(receiver);
	bool too_large = incoming.too_large;
	std::string text;
	text.swap(incoming.text);
	if (incoming.latin1)
		text = latin1_to_utf8(text);
	end_incoming();
	if (!alive)
		return;
	fl_selection_requestor = nullptr;
	if (too_large) {
		tell_failure(receiver, kPasteTooLarge);
		return;
	}
	// As the toolkit hands over a selection.
	char* saved_text = Fl::e_text;
	int saved_length = Fl::e_length;
	Fl::e_text = text.empty() ? const_cast<char*>("") : &text[0];
	Fl::e_length = static_cast<int>(text.size());
	Fl::e_clipboard_type = Fl::clipboard_plain_text;
	receiver->handle(FL_PASTE);
	Fl::e_text = saved_text;
	Fl::e_length = saved_length;
}

// Reads the property whole, deleting it; false on an error.
bool read_piece(Window window, Atom property, std::string* bytes, Atom* type)
{
	long offset = 0;
	for (;;) {
		Atom actual = None;
		int format = 0;
		unsigned long count = 0, after = 0;
		unsigned char* data = nullptr;
		if (XGetWindowProperty(fl_display, window, property, offset, 0x400000, True,
				AnyPropertyType, &actual, &format, &count, &after, &data) != Success)
			return false;
		if (type != nullptr && offset == 0)
			*type = actual;
		size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
		size_t length = count * unit;
		if (data != nullptr && length > 0 && bytes != nullptr)
			bytes->append(reinterpret_cast<const char*>(data), length);
		if (data != nullptr)
			XFree(data);
		if (after == 0)
			return true;
		offset += static_cast<long>(count * (format == 32 ? 1 : format / 8) / 4);
	}
}

// The answer to one of the toolkit's requests: INCR is taken over, anything else is the
// toolkit's.
bool selection_notified(const XSelectionEvent& event)
{
	if (fl_selection_requestor == nullptr || event.property == None)
		return false;
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	if (XGetWindowProperty(fl_display, event.requestor, event.property, 0, 1, False,
			AnyPropertyType, &type, &format, &count, &after, &data) != Success)
		return false;
	long lower_bound = data != nullptr && count > 0 && format == 32
		? *reinterpret_cast<long*>(data) : 0;
	if (data != nullptr)
		XFree(data);
	if (type != atoms().incr)
		return false;
	if (incoming.active)
		XDeleteProperty(fl_display, incoming.window, incoming.property);
	end_incoming();
	incoming.active = true;
	incoming.window = event.requestor;
	incoming.property = event.property;
	incoming.receiver = fl_selection_requestor;
	incoming.tracker = std::make_shared<Fl_Widget_Tracker>(fl_selection_requestor);
	incoming.latin1 = event.target == XA_STRING;
	incoming.too_large = lower_bound > static_cast<long>(kLargestPaste);
	watch_properties(event.requestor);
	// Deleting the size asks the owner for the first piece.
	XDeleteProperty(fl_display, event.requestor, event.property);
	XFlush(fl_display);
	Fl::add_timeout(kSilenceSeconds, silence);
	return true;
}

bool incoming_piece(const XPropertyEvent& event)
{
	if (!incoming.active || event.window != incoming.window || event.atom != incoming.property)
		return false;
	if (event.state != PropertyNewValue)
		return true;
	std::string piece;
	Atom type = None;
	if (!read_piece(event.window, event.atom, &piece, &type)) {
		silence(nullptr);
		return true;
	}
	XFlush(fl_display);
	if (piece.empty()) {
		finish_incoming();
		return true;
	}
	if (type == XA_STRING)
		incoming.latin1 = true;
	if (!incoming.too_large) {
		if (incoming.text.size() + piece.size() > kLargestPaste) {
			incoming.too_large = true;
			std::string().swap(incoming.text);
		} else {
			incoming.text += piece;
		}
	}
	Fl::remove_timeout(silence);
	Fl::add_timeout(kSilenceSeconds, silence);
	return true;
}

// --- sending ---

struct Outgoing {
	Window requestor;
	Atom property;
	Atom type;
	std::shared_ptr<const std::string> text;
	size_t sent = 0;
	bool finished = false;  // the empty piece is out
	double idle = 0;        // seconds without a deletion
};
std::list<Outgoing> outgoing;

void end_outgoing(std::list<Outgoing>::iterator it)
{
	Window requestor = it->requestor;
	outgoing.erase(it);
	for (const Outgoing& other : outgoing) {
		if (other.requestor == requestor)
			return;
	}
	// Other programs' windows: this program's interest in them ends with the transfer.
	XSelectInput(fl_display, requestor, NoEventMask);
}

void outgoing_clock(void*)
{
	for (auto it = outgoing.begin(); it != outgoing.end();) {
		auto next = std::next(it);
		it->idle += 1;
		if (it->idle >= kSilenceSeconds * 2)
			end_outgoing(it);
		it = next;
	}
	if (!outgoing.empty())
		Fl::repeat_timeout(1, outgoing_clock);
}

bool is_text_target(Atom target)
{
	const Atoms& a = atoms();
	return target == a.utf8 || target == XA_STRING || target == a.text
		|| target == a.text_plain || target == a.text_plain_utf8;
}

bool selection_requested(const XSelectionRequestEvent& request)
{
	if (request.owner != fl_message_window || !is_text_target(request.target))
		return false;
	int which = request.selection == atoms().clipboard ? 1 : request.selection == XA_PRIMARY ? 0 : -1;
	if (which < 0 || fl_selection_type[which] != Fl::clipboard_plain_text
		|| fl_selection_buffer[which] == nullptr)
		return false;
	size_t length = static_cast<size_t>(fl_selection_length[which]);
	// What fits one request, and a window of this program, stays the toolkit's.
	if (length <= piece_size() || fl_find(request.requestor) != nullptr)
		return false;
	Atom property = request.property != None ? request.property : request.target;
	Outgoing out;
	out.requestor = request.requestor;
	out.property = property;
	out.type = request.target == XA_STRING ? XA_STRING : atoms().utf8;
	out.text = std::make_shared<const std::string>(fl_selection_buffer[which], length);
	for (auto it = outgoing.begin(); it != outgoing.end(); ++it) {
		if (it->requestor == out.requestor && it->property == out.property) {
			outgoing.erase(it);
			break;
		}
	}
	XSelectInput(fl_display, request.requestor, PropertyChangeMask);
	long size = static_cast<long>(length);
	XChangeProperty(fl_display, request.requestor, property, atoms().incr, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(&size), 1);
	XEvent reply;
	memset(&reply, 0, sizeof(reply));
	reply.xselection.type = SelectionNotify;
	reply.xselection.display = fl_display;
	reply.xselection.requestor = request.requestor;
	reply.xselection.selection = request.selection;
	reply.xselection.target = request.target;
	reply.xselection.property = property;
	reply.xselection.time = request.time;
	XSendEvent(fl_display, request.requestor, False, NoEventMask, &reply);
	XFlush(fl_display);
	bool clock_running = !outgoing.empty();
	outgoing.push_back(out);
	if (!clock_running)
		Fl::add_timeout(1, outgoing_clock);
	return true;
}

bool outgoing_deleted(const XPropertyEvent& event)
{
	for (auto it = outgoing.begin(); it != outgoing.end(); ++it) {
		if (it->requestor != event.window || it->property != event.atom)
			continue;
		if (event.state != PropertyDelete)
			return true;  // the piece just written
		if (it->finished) {
			end_outgoing(it);
			return true;
		}
		size_t left = it->text->size() - it->sent;
		size_t piece = std::min(left, piece_size());
		XChangeProperty(fl_display, it->requestor, it->property, it->type, 8, PropModeReplace,
			reinterpret_cast<const unsigned char*>(it->text->data() + it->sent),
			static_cast<int>(piece));
		it->sent += piece;
		it->finished = piece == 0;
		it->idle = 0;
		XFlush(fl_display);
		return true;
	}
	return false;
}

int selection_events(void* event, void*)
{
	const XEvent* xevent = static_cast<const XEvent*>(event);
	switch (xevent->type) {
		case SelectionNotify:
			return selection_notified(xevent->xselection) ? 1 : 0;
		case SelectionRequest:
			return selection_requested(xevent->xselectionrequest) ? 1 : 0;
		case PropertyNotify:
			if (incoming_piece(xevent->xproperty))
				return 1;
			return outgoing_deleted(xevent->xproperty) ? 1 : 0;
		default:
			return 0;
	}
}

}  // namespace

void toolkit_watch_selections()
{
	static bool watching = false;
	if (watching || fl_display == nullptr)
		return;
	watching = true;
	Fl::add_system_handler(selection_events, nullptr);
}

void toolkit_on_paste_failure(const Fl_Widget* receiver, std::function<void(PasteFailure)> hook)
{
	if (hook)
		failure_hooks()[receiver] = std::move(hook);
	else
		failure_hooks().erase(receiver);
}
