/*
 * Holds one process-wide loop pointer, atomic so that any thread can read it.
 */
#include "EventLoop.h"

#include <atomic>

namespace {
std::atomic<EventLoop*> installed_loop{nullptr};
}

EventLoop::~EventLoop() = default;

void EventLoop::Install(EventLoop* loop)
{
	installed_loop.store(loop);
}

EventLoop* EventLoop::Installed()
{
	return installed_loop.load();
}
