#include "platform/audio/PulseConnection.h"

#include "platform/audio/AudioFailure.h"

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
    if (!loop_)
        return;
    {
        Lock lock(*this);
        dropContextLocked();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);  // pending timers go with it, unrun
    loop_ = nullptr;
}

bool PulseConnection::isReady() const
{
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

OSStatus PulseConnection::ensureReady()
{
    const std::string noAnswer = "no answer within " + std::to_string(pulseTimeout.count()) + " ms";
    {
        Lock lock(*this);
        if (isReady())
            return noErr;
        {
            std::lock_guard guard(mutex_);
            if (std::chrono::steady_clock::now() < quietUntil_)
                return notRunning(noAnswer);
        }
        const bool connecting = context_ && !settled(pa_context_get_state(context_));
        if (!connecting && !startConnectLocked())
            return notRunning(lastError_);
    }
    const bool answered = waitFor([this] { return settled(state_); });
    Lock lock(*this);
    if (isReady())
        return noErr;
    if (!answered) {
        giveUpLocked();  // the server accepted the connection but does not answer
        return notRunning(noAnswer);
    }
    return notRunning(lastError_);
}

OSStatus PulseConnection::notRunning(const std::string& why)
{
    noteServerError(kAudioHardwareNotRunningError, why);
    return kAudioHardwareNotRunningError;
}

void PulseConnection::giveUpLocked()
{
    const bool wasReady = wasReady_;
    wasReady_ = false;
    dropContextLocked();
    {
        std::lock_guard guard(mutex_);
        quietUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    }
    // Given up on is lost, as far as the owner is concerned: it may look for it again.
    if (onLost)
        onLost(wasReady);
}

bool PulseConnection::endedLocked() const
{
    return state_ == PA_CONTEXT_FAILED || state_ == PA_CONTEXT_TERMINATED;
}

bool PulseConnection::connectInBackground()
{
    if (isReady() || (context_ && !settled(pa_context_get_state(context_))))
        return true;  // connected, or on the way
    return startConnectLocked();
}

bool PulseConnection::startConnectLocked()
{
    dropContextLocked();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Sonvale");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.quenfold.sonvale");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Sonvale", properties);
    pa_proplist_free(properties);
    if (!context_)
        return false;
    {
        std::lock_guard guard(mutex_);
        state_ = PA_CONTEXT_UNCONNECTED;
    }
    pa_context_set_state_callback(context_, &PulseConnection::stateChanged, this);
    attempts_ += 1;
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        lastError_ = pa_strerror(pa_context_errno(context_));
        dropContextLocked();
        return false;
    }
    return true;
}

void PulseConnection::dropContextLocked()
{
    if (!context_)
        return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    std::lock_guard guard(mutex_);
    state_ = PA_CONTEXT_TERMINATED;
}

void PulseConnection::stateChanged(pa_context* context, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    {
        std::lock_guard guard(self->mutex_);
        self->state_ = state;
    }
    self->notify();
    if (state == PA_CONTEXT_READY) {
        self->wasReady_ = true;
        if (self->onReady)
            self->onReady();
    } else if (settled(state)) {
        self->lastError_ = pa_strerror(pa_context_errno(context));
        const bool wasReady = self->wasReady_;
        self->wasReady_ = false;
        if (self->onLost)
            self->onLost(wasReady);
    }
}

bool PulseConnection::waitFor(const std::function<bool()>& done)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, pulseTimeout, done);
}

void PulseConnection::notify()
{
    std::lock_guard guard(mutex_);
    changed_.notify_all();
}

}  // namespace platform
