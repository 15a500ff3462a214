#include "editor/FontWarmUp.h"

#include <JuceHeader.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
enum class Stage
{
    idle,
    running,
    ended,
    // A window was made before any warm-up: none may begin any more.
    settled
};

struct WarmUpState
{
    // A host that exits without ending its instances still has the thread end before the
    // process's statics go.
    ~WarmUpState()
    {
        if (thread.joinable())
            thread.join();
    }

    std::mutex lock;
    std::condition_variable ended;
    Stage stage = Stage::idle;
    int holds = 0;
    std::thread thread;
    const void* warmedFace = nullptr;
};

WarmUpState& State()
{
    static WarmUpState state;
    return state;
}

void WarmUp (WarmUpState& state)
{
    // What the first text of a window asks for: the font list and the default face.
    const auto face = juce::Font().getTypefacePtr();

    const std::lock_guard<std::mutex> guard (state.lock);
    state.warmedFace = face.get();
    state.stage = Stage::ended;
    state.ended.notify_all();
}
} // namespace

FontWarmUp::Hold::~Hold()
{
    auto& state = State();
    std::thread finished;
    {
        const std::lock_guard<std::mutex> guard (state.lock);
        if (--state.holds == 0)
            finished = std::move (state.thread);
    }
    // Outside the lock, which the warm-up takes at its end.
    if (finished.joinable())
        finished.join();
}

std::unique_ptr<FontWarmUp::Hold> FontWarmUp::Begin()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The warm-up asks the default look-and-feel for the face; made on the warm-up's
    // thread, it would race the message thread's components.
    juce::Desktop::getInstance().getDefaultLookAndFeel();

    auto& state = State();
    const std::lock_guard<std::mutex> guard (state.lock);
    if (state.stage == Stage::idle)
    {
        try
        {
            state.thread = std::thread ([&state] { WarmUp (state); });
        }
        catch (const std::system_error&)
        {
            return nullptr; // the window's first text sets the fonts up, as without a warm-up
        }
        state.stage = Stage::running;
    }
    else if (state.stage != Stage::running || ! state.thread.joinable())
    {
        return nullptr;
    }

    ++state.holds;
    return std::unique_ptr<Hold> (new Hold());
}

void FontWarmUp::Settle()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& state = State();
    std::unique_lock<std::mutex> guard (state.lock);
    if (state.stage == Stage::idle)
    {
        state.stage = Stage::settled;
        return;
    }
    state.ended.wait (guard, [&state] { return state.stage != Stage::running; });
}

bool FontWarmUp::HasRunForTests()
{
    auto& state = State();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.stage == Stage::ended;
}

bool FontWarmUp::IsThreadOwnedForTests()
{
    auto& state = State();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.thread.joinable();
}

const void* FontWarmUp::WarmedFaceForTests()
{
    auto& state = State();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.warmedFace;
}

void FontWarmUp::ResetForTests()
{
    auto& state = State();
    const std::lock_guard<std::mutex> guard (state.lock);
    jassert (state.holds == 0 && ! state.thread.joinable());
    state.stage = Stage::idle;
    state.warmedFace = nullptr;
}
