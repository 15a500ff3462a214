/*
 * On Windows, installs an unhandled-exception filter that writes the exception and then the
 * crashed thread's frames to stderr, and terminates the process with crashedExitCode. Line builds
 * each text line in a fixed buffer and writes it with WriteFile. DescribeAddress turns an address
 * into a module name and offset, and WriteFrames unwinds a copy of the crash context one frame at
 * a time. On other platforms the entry point does nothing.
 */
#include "CrashReport.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace
{
// Nothing here may allocate: the crash can come from inside the heap, with its lock held.
class Line
{
public:
    Line& operator<< (const char* text)
    {
        // Text past the 599th byte is dropped, which keeps the last byte free for the newline
        // Write adds.
        while (text != nullptr && *text != '\0' && used < sizeof (buffer) - 1)
            buffer[used++] = *text++;
        return *this;
    }

    Line& Hex (std::uint64_t value)
    {
        *this << "0x";
        return Digits (value, 16);
    }

    Line& Decimal (std::uint64_t value) { return Digits (value, 10); }

    void Write()
    {
        buffer[used++] = '\n';
        DWORD written = 0;
        WriteFile (GetStdHandle (STD_ERROR_HANDLE), buffer, static_cast<DWORD> (used), &written, nullptr);
        used = 0;
    }

private:
    // Digits come out least significant first and are copied back in reverse: 255 in base 16
    // yields 'f','f'. Sixty-four places hold a 64-bit value in any base from 2 up.
    Line& Digits (std::uint64_t value, unsigned base)
    {
        char digits[64];
        int count = 0;
        do
        {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);

        while (count > 0 && used < sizeof (buffer) - 1)
            buffer[used++] = digits[--count];
        return *this;
    }

    char buffer[600] {};
    std::size_t used = 0;
};

void DescribeAddress (Line& line, std::uint64_t address)
{
    HMODULE module = nullptr;
    char path[MAX_PATH] {};
    // GetModuleHandleEx finds the module holding the address without taking a reference, so
    // nothing needs releasing. The offset is taken from the module's base, and only the file name
    // after the last slash is kept.
    if (GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR> (address), &module) &&
        GetModuleFileNameA (module, path, sizeof (path)) > 0)
    {
        const char* name = path;
        for (const char* at = path; *at != '\0'; ++at)
            if (*at == '\\' || *at == '/')
                name = at + 1;
        line << name << "+";
        line.Hex (address - reinterpret_cast<std::uint64_t> (module));
        return;
    }
    line.Hex (address);
}

// The context is a copy, so unwinding it leaves the crash record untouched. The walk stops after
// 48 frames or at a zero instruction pointer.
void WriteFrames (CONTEXT context)
{
    for (int frame = 0; frame < 48 && context.Rip != 0; ++frame)
    {
        Line line;
        line << "  #" << (frame < 10 ? " " : "");
        line.Decimal (static_cast<std::uint64_t> (frame)) << " ";
        DescribeAddress (line, context.Rip);
        line.Write();

        DWORD64 imageBase = 0;
        const auto* function = RtlLookupFunctionEntry (context.Rip, &imageBase, nullptr);
        if (function == nullptr)
        {
            // A leaf function: its return address is on top of the stack.
            context.Rip = *reinterpret_cast<const DWORD64*> (context.Rsp);
            context.Rsp += sizeof (DWORD64);
            continue;
        }
        void* handlerData = nullptr;
        DWORD64 establisherFrame = 0;
        // Replaces the context with the caller's registers, so the next pass prints the return
        // address.
        RtlVirtualUnwind (UNW_FLAG_NHANDLER, imageBase, context.Rip, const_cast<PRUNTIME_FUNCTION> (function), &context,
                          &handlerData, &establisherFrame, nullptr);
    }
}

LONG WINAPI ReportAndEnd (EXCEPTION_POINTERS* exception)
{
    Line line;
    line << "crash: unhandled exception ";
    line.Hex (exception->ExceptionRecord->ExceptionCode) << " at ";
    DescribeAddress (line, reinterpret_cast<std::uint64_t> (exception->ExceptionRecord->ExceptionAddress));
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
        exception->ExceptionRecord->NumberParameters >= 2)
    {
        // The first parameter is 1 for a write; the second is the address touched.
        line << (exception->ExceptionRecord->ExceptionInformation[0] == 1 ? ", writing " : ", reading ");
        line.Hex (exception->ExceptionRecord->ExceptionInformation[1]);
    }
    line << ", thread ";
    line.Hex (GetCurrentThreadId());
    line.Write();

    WriteFrames (*exception->ContextRecord);
    TerminateProcess (GetCurrentProcess(), CrashReport::crashedExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
} // namespace

namespace CrashReport
{
void EndProcessWithATraceOnCrash()
{
    // Suppresses the system's error dialogs, so nothing waits for a click.
    SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter (&ReportAndEnd);
}
} // namespace CrashReport
#else
namespace CrashReport
{
void EndProcessWithATraceOnCrash() {}
} // namespace CrashReport
#endif
