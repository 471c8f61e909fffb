// A child process started through CreateProcess, for what juce::ChildProcess does not offer: the
// process's id (to find its windows) and a pipe to its input (to tell it when to end).
#pragma once

#include <juce_core/juce_core.h>

#include <windows.h>

class WindowsProcess final
{
public:
    WindowsProcess() = default;
    ~WindowsProcess() { kill(); }

    /** Starts a command line; with pipes, its standard input and output are this side's. */
    bool start (const juce::String& commandLine, bool withPipes)
    {
        SECURITY_ATTRIBUTES inherited { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        HANDLE childInput = nullptr, childOutput = nullptr;

        if (withPipes)
        {
            if (! CreatePipe (&childInput, &input, &inherited, 0) || ! CreatePipe (&output, &childOutput, &inherited, 0))
                return false;

            SetHandleInformation (input, HANDLE_FLAG_INHERIT, 0);
            SetHandleInformation (output, HANDLE_FLAG_INHERIT, 0);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = childInput;
            startup.hStdOutput = childOutput;
            startup.hStdError = GetStdHandle (STD_ERROR_HANDLE);
        }

        auto line = commandLine;
        const auto started = CreateProcessW (nullptr, const_cast<LPWSTR> (line.toWideCharPointer()), nullptr, nullptr, withPipes,
                                             0, nullptr, nullptr, &startup, &info);

        if (childInput != nullptr)
            CloseHandle (childInput);

        if (childOutput != nullptr)
            CloseHandle (childOutput);

        if (! started)
            info = {};

        return started;
    }

    DWORD id() const { return info.dwProcessId; }

    /** A line of the process's output, without its line end; empty when the output ends first. */
    juce::String readLine()
    {
        juce::MemoryOutputStream line;
        char c = 0;
        DWORD bytesRead = 0;

        while (output != nullptr && ReadFile (output, &c, 1, &bytesRead, nullptr) && bytesRead == 1 && c != '\n')
            if (c != '\r')
                line.writeByte (c);

        return line.toString();
    }

    /** Ends the process's input: a program reading it to its end then goes on. */
    void closeInput() { closeHandle (input); }

    /** The exit code, once the process has ended within the time; -1 otherwise. */
    int waitForExit (int timeoutMs)
    {
        DWORD code = 0;

        if (info.hProcess == nullptr || WaitForSingleObject (info.hProcess, (DWORD) timeoutMs) != WAIT_OBJECT_0
            || ! GetExitCodeProcess (info.hProcess, &code))
            return -1;

        return (int) code;
    }

    void kill()
    {
        closeInput();
        closeHandle (output);

        if (info.hProcess != nullptr && WaitForSingleObject (info.hProcess, 0) == WAIT_TIMEOUT)
        {
            TerminateProcess (info.hProcess, 1);
            WaitForSingleObject (info.hProcess, INFINITE);
        }

        closeHandle (info.hProcess);
        closeHandle (info.hThread);
    }

private:
    static void closeHandle (HANDLE& handle)
    {
        if (handle != nullptr)
            CloseHandle (handle);

        handle = nullptr;
    }

    PROCESS_INFORMATION info {};
    HANDLE input = nullptr, output = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowsProcess)
};

/** A program holding a file as a DAW holds a plug-in's module (tarsel-file-holder), until
    released or destroyed.
*/
class HeldFile final
{
public:
    enum class How
    {
        load,
        open
    };

    HeldFile (const juce::File& file, How how)
    {
        const juce::String option = how == How::load ? "--load" : "--open";
        const auto started = process.start (juce::String (TARSEL_FILE_HOLDER).quoted() + " " + option + " " + file.getFullPathName().quoted(), true);
        held = started && process.readLine().startsWith ("holding ");
    }

    ~HeldFile() { release(); }

    /** Whether the program holds the file (it says so before this returns). */
    bool isHeld() const { return held; }

    /** Lets go of the file, and waits until the program has ended. */
    void release()
    {
        process.closeInput();
        process.waitForExit (10 * 1000);
        held = false;
    }

private:
    WindowsProcess process;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldFile)
};
