// Counts heap allocations, lock acquisitions, file calls and other system calls made by one thread
// while it is armed, so a test can prove that the audio path neither allocates, locks nor calls the
// system, and that a processor built only to answer a query touches no file. The hooks replace
// malloc, operator new, the pthread locking calls, the C library's calls that open, create, inspect
// or remove files, and its calls that read, write, wait or sleep, for the whole test binary; they
// only count on an armed thread.
#pragma once

#ifndef TARSEL_REALTIME_COUNTING
 #define TARSEL_REALTIME_COUNTING 1
#endif

namespace RealtimeGuard
{
    /** Whether the hooks are in. Under a sanitizer, whose own allocator and interceptors they
        would replace, they are left out: the tests then run their threads for the sanitizer to
        judge, and count nothing.
    */
    inline constexpr bool counting = TARSEL_REALTIME_COUNTING != 0;

    struct Counts
    {
        int allocations = 0;
        int deallocations = 0;
        int locks = 0;
        int fileCalls = 0;
        int systemCalls = 0;  // writing, reading, waiting and sleeping: what posting a message does
    };

    /** Arms the calling thread until destroyed, then leaves the counts in the given struct. */
    class Scope final
    {
    public:
        explicit Scope (Counts& result);
        ~Scope();

    private:
        Counts& result;
    };

    /** From now on, counts only calls made directly from the loaded shared object whose file name
        ends with the given text (a plug-in's binary), so that a host's own work is not charged to
        the plug-in. Returns false when no such object is loaded.
    */
    bool attributeToModule (const char* fileNameSuffix);
}
