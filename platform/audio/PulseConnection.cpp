/*
 * Runs one libpulse context on a threaded main loop of its own and reports its state through
 * onReady and onLost. connectInBackground starts an attempt, and stateChanged learns the outcome
 * on the loop's thread. Callers hold the loop lock around the context calls; shutdown takes it
 * itself.
 */
#include "platform/audio/PulseConnection.h"

namespace platform {

namespace {

bool settled(pa_context_state_t state)
{
    return state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

}  // namespace

PulseConnection::PulseConnection(std::string server, std::string threadName) : server_(std::move(server))
{
    loop_ = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(loop_, threadName.c_str());
    pa_threaded_mainloop_start(loop_);
}

PulseConnection::~PulseConnection()
{
    shutdown();
}

void PulseConnection::shutdown()
{
    // A second call, such as the destructor's after an explicit shutdown, ends here.
    if (!loop_)
        return;
    {
        Lock lock(*this);
        dropContextLocked();
    }
    // Stopping joins the loop's thread, which may need the lock to finish, so the lock is released
    // first.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);  // pending timers go with it, unrun
    loop_ = nullptr;
}

bool PulseConnection::isReady() const
{
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

// True means only that an attempt is under way or has succeeded.
bool PulseConnection::connectInBackground()
{
    if (isReady() || (context_ && !settled(pa_context_get_state(context_))))
        return true;  // connected, or on the way
    // A failed or terminated context cannot be connected again, so each attempt gets a new one.
    dropContextLocked();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Sonvale");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.quenfold.sonvale");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Sonvale", properties);
    pa_proplist_free(properties);
    if (!context_)
        return false;
    pa_context_set_state_callback(context_, &PulseConnection::stateChanged, this);
    attempts_ += 1;
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        lastError_ = pa_strerror(pa_context_errno(context_));
        dropContextLocked();
        return false;
    }
    return true;
}

void dropContext(pa_context*& context)
{
    if (!context)
        return;
    // Disconnecting changes the state to terminated; with the callback still set, a deliberate
    // drop would reach onLost.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

void PulseConnection::dropContextLocked()
{
    dropContext(context_);
}

void PulseConnection::stateChanged(pa_context* context, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        self->wasReady_ = true;
        if (self->onReady)
            self->onReady();
    } else if (settled(state)) {
        self->lastError_ = pa_strerror(pa_context_errno(context));
        // Tells a lost connection from a failed attempt: refused at first gives onLost(false),
        // dropped after ready gives onLost(true).
        const bool wasReady = self->wasReady_;
        self->wasReady_ = false;
        if (self->onLost)
            self->onLost(wasReady);
    }
}

}  // namespace platform
