// Allocation, lock and file hooks for the real-time tests. Built only into the real-time test binaries,
// and without the hooks under sanitizers, which install their own allocator and interceptors.
#include "RealtimeGuard.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// Counts the allocations, locks, file calls and blocking system calls a thread makes while a Scope
// is alive, by defining the C library's functions and the global new and delete operators itself.
// Each hook passes its return address to shouldCount, which checks the thread's armed flag and the
// module ranges; a macro then raises the thread's count, and the call is forwarded. Allocation
// goes to the __libc_ entry points, everything else to the address that real() finds. The ranges
// are plain globals, so attributeToModule has to finish before any thread is armed. Without
// TARSEL_REALTIME_COUNTING the hooks vanish and nothing raises a count.
extern "C"
{
    // glibc's own names for its allocator. Forwarding to them needs no dlsym lookup, which can
    // itself allocate and would then re-enter the malloc hook.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    // Per thread, so work done by other threads during a Scope is not counted.
    thread_local bool armed = false;
    // The running totals of this thread. Being thread-local, they can be raised with a plain
    // increment, with no atomic or lock inside a hook.
    thread_local RealtimeGuard::Counts counts;

    // Address ranges of the module calls are attributed to; empty means every caller counts.
    struct Range
    {
        // Half open: start belongs to the range, end does not.
        std::uintptr_t start = 0, end = 0;
    };
    // A fixed array, so that filling and reading it never allocates. Hooks on every armed thread
    // read it without synchronisation.
    Range moduleRanges[8];
    int numModuleRanges = 0;

#if TARSEL_REALTIME_COUNTING
    // Decides whether a hook called from this return address adds to the counts of the current
    // thread.
    bool shouldCount (void* caller)
    {
        // Tested first, so a hook on an unarmed thread costs little more than reading one flag.
        if (! armed)
            return false;

        if (numModuleRanges == 0)
            return true;

        const auto address = reinterpret_cast<std::uintptr_t> (caller);

        // One matching range is enough; a module can have several executable segments.
        for (int i = 0; i < numModuleRanges; ++i)
            if (address >= moduleRanges[i].start && address < moduleRanges[i].end)
                return true;

        return false;
    }

    /** The next definition of a function after this binary's, looked up once. A plain atomic,
        not a function-local static, whose guard could itself take a lock.
    */
    template <typename Function>
    Function real (std::atomic<void*>& cache, const char* name)
    {
        // Null means not looked up yet. Two threads may both get here first; each then stores the
        // same address, so the race does no harm.
        auto* address = cache.load (std::memory_order_acquire);

        if (address == nullptr)
        {
            // RTLD_NEXT skips the object holding this code. A default lookup could return the hook
            // itself, which would then call itself without end.
            address = dlsym (RTLD_NEXT, name);
            cache.store (address, std::memory_order_release);
        }

        return reinterpret_cast<Function> (address);
    }

    // One cache for each hooked function, never shared, since the first address stored is used
    // from then on. Static storage starts them as null, so hooks that run during static
    // initialisation work too.
    std::atomic<void*> mutexLock, mutexTryLock, readLock, writeLock;
    std::atomic<void*> openCall, open64Call, openatCall, openat64Call, creatCall, fopenCall, fopen64Call,
        statCall, stat64Call, lstatCall, lstat64Call, accessCall, opendirCall, mkdirCall,
        unlinkCall, renameCall;
    std::atomic<void*> writeCall, writevCall, readCall, sendCall, sendtoCall, sendmsgCall, pollCall, ppollCall,
        selectCall, nanosleepCall, clockNanosleepCall, usleepCall, yieldCall;

    /** The mode argument that open and openat only carry when they may create a file. */
    mode_t modeOf (int flags, va_list args)
    {
        // O_TMPFILE is made of several bits, one of them O_DIRECTORY, so all of them must be
        // present. Opening a folder with O_RDONLY | O_DIRECTORY would pass a mere non-zero test,
        // and va_arg would read an argument the caller never gave.
        return ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) ? va_arg (args, mode_t) : 0;
    }
#endif
}

// Has to be a macro: it must expand inside the hook, where level 0 is the hook's caller. In a
// helper function it would yield an address inside the hook instead.
#define TARSEL_CALLER __builtin_return_address (0)
// clang-format off
#define COUNT_ALLOCATION()   if (shouldCount (TARSEL_CALLER)) ++counts.allocations
// Like its siblings it expands to a bare if, so an else written after it would attach to that if.
#define COUNT_DEALLOCATION() if (shouldCount (TARSEL_CALLER)) ++counts.deallocations
#define COUNT_LOCK()         if (shouldCount (TARSEL_CALLER)) ++counts.locks
#define COUNT_FILE_CALL()    if (shouldCount (TARSEL_CALLER)) ++counts.fileCalls
#define COUNT_SYSTEM_CALL()  if (shouldCount (TARSEL_CALLER)) ++counts.systemCalls
// clang-format on

namespace RealtimeGuard
{
    // The Counts passed in must outlive the Scope, which writes to it only on destruction. Scopes
    // on one thread must not nest: an inner one zeroes the running counts and disarms the thread
    // when it ends.
    Scope::Scope (Counts& r) : result (r)
    {
        counts = {};
        // Armed last, once the counts start from a clean slate.
        armed = true;
    }

    // Must run on the thread that built the Scope, because the flag and the counts belong to that
    // thread.
    Scope::~Scope()
    {
        armed = false;
        result = counts;
    }

    // Limits counting to calls made from the first loaded module whose path ends in the given
    // suffix. Returns false if no executable segment was recorded; with no ranges, every caller
    // counts again, so the result needs checking.
    bool attributeToModule (const char* fileNameSuffix)
    {
        numModuleRanges = 0;

        // The lambda captures nothing, so it converts to the C callback type; the suffix travels
        // through the void pointer. Returning 0 moves on to the next module.
        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* suffix) -> int {
            const auto nameLength = std::strlen (info->dlpi_name);
            const auto suffixLength = std::strlen (static_cast<const char*> (suffix));

            // The length test comes first, so the pointer below never lands before the name. With
            // "/x/plugin.so" (12) and "plugin.so" (9) the comparison starts at offset 3.
            if (nameLength < suffixLength
                || std::strcmp (info->dlpi_name + nameLength - suffixLength, static_cast<const char*> (suffix)) != 0)
                return 0;

            for (int i = 0; i < info->dlpi_phnum && numModuleRanges < 8; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];

                // Return addresses lie in code, so data segments are of no use here.
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
                {
                    // Segment addresses are relative to where the module was loaded: base
                    // 0x7f0000000000 and p_vaddr 0x1000 give 0x7f0000001000.
                    const auto start = info->dlpi_addr + segment.p_vaddr;
                    moduleRanges[numModuleRanges++] = { start, start + segment.p_memsz };
                }
            }

            // Non-zero ends the walk, so later modules with the same suffix are not added.
            return 1;
        },
                         const_cast<char*> (fileNameSuffix));

        return numModuleRanges > 0;
    }
}

//==============================================================================
#if TARSEL_REALTIME_COUNTING
extern "C"
{
    // clang-format off
    void* malloc (size_t size)                 { COUNT_ALLOCATION(); return __libc_malloc (size); }
    void* calloc (size_t n, size_t size)       { COUNT_ALLOCATION(); return __libc_calloc (n, size); }
    // clang-format on
    // Growing or shrinking a block is an allocation that releases the old block.
    void* realloc (void* p, size_t size)
    {
        // Keeps the totals balanced: malloc, realloc, free gives two allocations and two
        // deallocations. With a null block, realloc acts as malloc and counts only as an
        // allocation.
        COUNT_ALLOCATION();

        if (p != nullptr)
            COUNT_DEALLOCATION();

        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        COUNT_ALLOCATION();
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (size_t alignment, size_t size)
    {
        COUNT_ALLOCATION();
        return __libc_memalign (alignment, size);
    }

    void free (void* p)
    {
        // Freeing null releases nothing; counting it would upset a comparison of allocations with
        // deallocations.
        if (p != nullptr)
            COUNT_DEALLOCATION();

        __libc_free (p);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        COUNT_ALLOCATION();
        *out = __libc_memalign (alignment, size);
        // This function reports failure through its return value, not through errno.
        return *out != nullptr ? 0 : 12;  // ENOMEM
    }

    // Counts each attempt to lock, contended or not. Unlocking is not counted.
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        COUNT_LOCK();
        return real<int (*) (pthread_mutex_t*)> (mutexLock, "pthread_mutex_lock") (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        // Counted even when the mutex is busy and the attempt fails.
        COUNT_LOCK();
        return real<int (*) (pthread_mutex_t*)> (mutexTryLock, "pthread_mutex_trylock") (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        COUNT_LOCK();
        return real<int (*) (pthread_rwlock_t*)> (readLock, "pthread_rwlock_rdlock") (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        COUNT_LOCK();
        return real<int (*) (pthread_rwlock_t*)> (writeLock, "pthread_rwlock_wrlock") (l);
    }

    //==============================================================================
    int open (const char* path, int flags, ...)
    {
        // Counted before forwarding, so a path that does not exist counts as well.
        COUNT_FILE_CALL();
        va_list args;
        va_start (args, flags);
        const auto mode = modeOf (flags, args);
        va_end (args);
        // The mode is passed on every time; it is 0 when the caller gave none, and open ignores it
        // unless it creates a file.
        return real<int (*) (const char*, int, ...)> (openCall, "open") (path, flags, mode);
    }

    // A separate symbol in the C library, so it needs a hook and a cache of its own.
    int open64 (const char* path, int flags, ...)
    {
        COUNT_FILE_CALL();
        va_list args;
        va_start (args, flags);
        const auto mode = modeOf (flags, args);
        va_end (args);
        return real<int (*) (const char*, int, ...)> (open64Call, "open64") (path, flags, mode);
    }

    int openat (int folder, const char* path, int flags, ...)
    {
        COUNT_FILE_CALL();
        va_list args;
        va_start (args, flags);
        const auto mode = modeOf (flags, args);
        va_end (args);
        return real<int (*) (int, const char*, int, ...)> (openatCall, "openat") (folder, path, flags, mode);
    }

    int openat64 (int folder, const char* path, int flags, ...)
    {
        COUNT_FILE_CALL();
        va_list args;
        va_start (args, flags);
        const auto mode = modeOf (flags, args);
        va_end (args);
        return real<int (*) (int, const char*, int, ...)> (openat64Call, "openat64") (folder, path, flags, mode);
    }

    int creat (const char* path, mode_t mode)
    {
        COUNT_FILE_CALL();
        return real<int (*) (const char*, mode_t)> (creatCall, "creat") (path, mode);
    }

    FILE* fopen (const char* path, const char* mode)
    {
        COUNT_FILE_CALL();
        return real<FILE* (*) (const char*, const char*)> (fopenCall, "fopen") (path, mode);
    }

    FILE* fopen64 (const char* path, const char* mode)
    {
        COUNT_FILE_CALL();
        return real<FILE* (*) (const char*, const char*)> (fopen64Call, "fopen64") (path, mode);
    }

    int stat (const char* path, struct stat* result)
    {
        // Merely asking about a path counts as a file call, though nothing is opened.
        COUNT_FILE_CALL();
        return real<int (*) (const char*, struct stat*)> (statCall, "stat") (path, result);
    }

    int stat64 (const char* path, struct stat64* result)
    {
        COUNT_FILE_CALL();
        return real<int (*) (const char*, struct stat64*)> (stat64Call, "stat64") (path, result);
    }

    int lstat (const char* path, struct stat* result)
    {
        COUNT_FILE_CALL();
        return real<int (*) (const char*, struct stat*)> (lstatCall, "lstat") (path, result);
    }

    int lstat64 (const char* path, struct stat64* result)
    {
        COUNT_FILE_CALL();
        return real<int (*) (const char*, struct stat64*)> (lstat64Call, "lstat64") (path, result);
    }

    int access (const char* path, int mode)
    {
        COUNT_FILE_CALL();
        return real<int (*) (const char*, int)> (accessCall, "access") (path, mode);
    }

    DIR* opendir (const char* path)
    {
        COUNT_FILE_CALL();
        return real<DIR* (*) (const char*)> (opendirCall, "opendir") (path);
    }

    int mkdir (const char* path, mode_t mode)
    {
        COUNT_FILE_CALL();
        return real<int (*) (const char*, mode_t)> (mkdirCall, "mkdir") (path, mode);
    }

    int unlink (const char* path)
    {
        COUNT_FILE_CALL();
        return real<int (*) (const char*)> (unlinkCall, "unlink") (path);
    }

    int rename (const char* from, const char* to)
    {
        COUNT_FILE_CALL();
        return real<int (*) (const char*, const char*)> (renameCall, "rename") (from, to);
    }

    //==============================================================================
    // clang-format off
    ssize_t write (int fd, const void* data, size_t size)
    {
        // Kept apart from file calls: opening a file and writing to it once gives one of each.
        COUNT_SYSTEM_CALL();
        return real<ssize_t (*) (int, const void*, size_t)> (writeCall, "write") (fd, data, size);
    }

    ssize_t writev (int fd, const iovec* parts, int numParts)
    {
        COUNT_SYSTEM_CALL();
        return real<ssize_t (*) (int, const iovec*, int)> (writevCall, "writev") (fd, parts, numParts);
    }

    ssize_t read (int fd, void* data, size_t size)
    {
        COUNT_SYSTEM_CALL();
        return real<ssize_t (*) (int, void*, size_t)> (readCall, "read") (fd, data, size);
    }

    ssize_t send (int fd, const void* data, size_t size, int flags)
    {
        COUNT_SYSTEM_CALL();
        return real<ssize_t (*) (int, const void*, size_t, int)> (sendCall, "send") (fd, data, size, flags);
    }

    ssize_t sendto (int fd, const void* data, size_t size, int flags, const sockaddr* to, socklen_t length)
    {
        COUNT_SYSTEM_CALL();
        return real<ssize_t (*) (int, const void*, size_t, int, const sockaddr*, socklen_t)> (sendtoCall, "sendto") (fd, data, size, flags, to, length);
    }

    ssize_t sendmsg (int fd, const msghdr* message, int flags)
    {
        COUNT_SYSTEM_CALL();
        return real<ssize_t (*) (int, const msghdr*, int)> (sendmsgCall, "sendmsg") (fd, message, flags);
    }

    int poll (pollfd* fds, nfds_t numFds, int timeoutMs)
    {
        // Counted whatever the timeout, even 0, which returns at once.
        COUNT_SYSTEM_CALL();
        return real<int (*) (pollfd*, nfds_t, int)> (pollCall, "poll") (fds, numFds, timeoutMs);
    }

    int ppoll (pollfd* fds, nfds_t numFds, const timespec* timeout, const sigset_t* mask)
    {
        COUNT_SYSTEM_CALL();
        return real<int (*) (pollfd*, nfds_t, const timespec*, const sigset_t*)> (ppollCall, "ppoll") (fds, numFds, timeout, mask);
    }

    int select (int numFds, fd_set* reading, fd_set* writing, fd_set* errors, timeval* timeout)
    {
        COUNT_SYSTEM_CALL();
        return real<int (*) (int, fd_set*, fd_set*, fd_set*, timeval*)> (selectCall, "select") (numFds, reading, writing, errors, timeout);
    }

    int nanosleep (const timespec* duration, timespec* remaining)
    {
        COUNT_SYSTEM_CALL();
        return real<int (*) (const timespec*, timespec*)> (nanosleepCall, "nanosleep") (duration, remaining);
    }

    int clock_nanosleep (clockid_t clock, int flags, const timespec* duration, timespec* remaining)
    {
        COUNT_SYSTEM_CALL();
        return real<int (*) (clockid_t, int, const timespec*, timespec*)> (clockNanosleepCall, "clock_nanosleep") (clock, flags, duration, remaining);
    }

    int usleep (useconds_t microseconds)
    {
        COUNT_SYSTEM_CALL();
        return real<int (*) (useconds_t)> (usleepCall, "usleep") (microseconds);
    }

    int sched_yield()
    {
        COUNT_SYSTEM_CALL();
        return real<int (*)()> (yieldCall, "sched_yield")();
    }
    // clang-format on
}

//==============================================================================
// Each operator counts its own caller and goes straight to the C library, so a call is charged
// to the code that made it, and counted once.
namespace
{
    // Does no counting itself, since its return address would be in the operator and not in the
    // code that used new. A size of 0 becomes 1, because new must return a non-null pointer where
    // malloc (0) may return null.
    void* allocate (size_t size)
    {
        return __libc_malloc (size == 0 ? 1 : size);
    }
}

void* operator new (size_t size)
{
    COUNT_ALLOCATION();

    if (auto* p = allocate (size))
        return p;

    throw std::bad_alloc();
}

// Repeats the body rather than calling the single-object operator, whose caller would then be this
// one.
void* operator new[] (size_t size)
{
    COUNT_ALLOCATION();

    if (auto* p = allocate (size))
        return p;

    throw std::bad_alloc();
}

// clang-format off
void* operator new (size_t size, const std::nothrow_t&) noexcept   { COUNT_ALLOCATION(); return allocate (size); }
// Returns null on failure instead of throwing.
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { COUNT_ALLOCATION(); return allocate (size); }
// Only the count depends on the null test; __libc_free runs either way and ignores null.
void operator delete (void* p) noexcept                            { if (p != nullptr) COUNT_DEALLOCATION(); __libc_free (p); }
void operator delete[] (void* p) noexcept                          { if (p != nullptr) COUNT_DEALLOCATION(); __libc_free (p); }
// The size is not needed, as the C library keeps track of each block's size.
void operator delete (void* p, size_t) noexcept                    { if (p != nullptr) COUNT_DEALLOCATION(); __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept                  { if (p != nullptr) COUNT_DEALLOCATION(); __libc_free (p); }
// clang-format on
#endif
