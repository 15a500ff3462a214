#pragma once

#include <memory>

// The framework reads the header of every font file of the system the first time the
// process measures or draws any text: 40 to 100 ms on the thread that asks, which was the
// message thread making the first window (its preset page's name field is the first text).
// The warm-up does that on a thread of its own, once per process, while an instance lives
// and before its window is likely to open; the window then finds the fonts ready.
//
// The framework keeps its font list behind the lock of its typeface cache, which the
// warm-up takes as all text does. But each new look-and-feel stores a function in a global
// that the cache reads under that lock without taking it. So no window is made while the
// warm-up runs (Settle), and none begins once a window has been made.
class FontWarmUp
{
public:
    // Keeps the warm-up's thread owned; the last hold to go waits for the thread's end.
    class Hold
    {
    public:
        ~Hold();

    private:
        friend class FontWarmUp;
        Hold() = default;
        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;
    };

    // Begins the warm-up unless it began before in this process or a window was made
    // first. Nothing when there is no thread to hold. Message thread.
    static std::unique_ptr<Hold> Begin();

    // Before a window of the module is made: waits for a warm-up under way to end, and
    // keeps any later one from beginning. The window's first text would wait for the
    // warm-up all the same, on the framework's lock, for the same span. Message thread,
    // or a host's thread that holds the message-manager lock.
    static void Settle();

    // Tests: whether a warm-up ran to its end, whether its thread is still owned, the
    // default typeface it made (as an address), and a fresh start when nothing runs.
    static bool HasRunForTests();
    static bool IsThreadOwnedForTests();
    static const void* WarmedFaceForTests();
    static void ResetForTests();
};
