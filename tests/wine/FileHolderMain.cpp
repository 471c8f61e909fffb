// tarsel-file-holder: holds a file as a running DAW does, until its input ends, so that the
// installer's tests can meet a plug-in module that a host has loaded (or a file another program
// has open) and then let go of it.
//   tarsel-file-holder --load MODULE   loads the module (LoadLibrary), as a host loads a plug-in
//   tarsel-file-holder --open FILE     opens the file for reading, sharing nothing
// It prints "holding PATH" once it holds the file and ends when its standard input ends (Ctrl-D
// or Ctrl-Z, or the pipe closed); 1 when it cannot hold the file, 2 on a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain (int argc, wchar_t* argv[])
{
    if (argc != 3 || (std::wcscmp (argv[1], L"--load") != 0 && std::wcscmp (argv[1], L"--open") != 0))
    {
        std::fputs ("usage: tarsel-file-holder --load MODULE | --open FILE\n", stderr);
        return 2;
    }

    const auto* path = argv[2];
    HMODULE module = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;

    if (std::wcscmp (argv[1], L"--load") == 0)
        module = LoadLibraryExW (path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    else
        file = CreateFileW (path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (module == nullptr && file == INVALID_HANDLE_VALUE)
    {
        std::fwprintf (stderr, L"tarsel-file-holder: cannot hold %ls (error %lu)\n", path, GetLastError());
        return 1;
    }

    std::wprintf (L"holding %ls\n", path);
    std::fflush (stdout);

    char buffer[256];
    DWORD bytesRead = 0;

    while (ReadFile (GetStdHandle (STD_INPUT_HANDLE), buffer, sizeof (buffer), &bytesRead, nullptr) && bytesRead > 0)
    {
    }

    if (module != nullptr)
        FreeLibrary (module);

    if (file != INVALID_HANDLE_VALUE)
        CloseHandle (file);

    return 0;
}
