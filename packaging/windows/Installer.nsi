; The Windows installer: puts the VST3 bundle into the system's VST3 folder, the licence, the
; release notes and the third-party notices beside its uninstaller, and registers the uninstaller
; in the list of installed programs. Built by the Windows build's installer targets and by
; scripts/windows-release.sh, which pass the defines below (DOCS: a folder with LICENSE.txt,
; NEWS.txt and THIRD-PARTY-NOTICES.txt; SIGN, when a release is signed: the command that signs a
; file, packaging/windows/sign-file.sh):
;   makensis -DVERSION=x.y.z -DBUNDLE=<bundle folder> -DDOCS=<folder> -DOUTFILE=<exe> [-DSIGN=<command>] Installer.nsi
;
; Exit status of the installer and of the uninstaller: 0 when everything is installed or removed;
; 2 when a run could not do its work: a program has the plug-in loaded (or one of its files open)
; or a new file could not be written, found before anything is changed, or the installed version
; could not be removed; 1 when the user cancelled.

; A 64-bit installer for a 64-bit plug-in: 32-bit Windows refuses to start it with its own message
; ("This app can't run on your PC"), and installs nothing. (A 32-bit installer could refuse in words of
; its own, but could not be tested here: Wine runs 32-bit programs only on a kernel that does.)
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; A file that cannot be written ends the installation (Retry or Cancel, and /S cancels): never a
; run that skips the plug-in's module and reports success.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Vorn Tarsel Opto"
!define PUBLISHER "Vorn Audio"
!define BUNDLE_NAME "${PRODUCT}.vst3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
!define FAILED 2  ; the exit status of a run that could not do its work

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; The bundle's place is fixed by the VST3 convention; this folder only holds the uninstaller.
InstallDir "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
BrandingText "${PUBLISHER}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}, GPL-3.0-or-later"

; The uninstaller is made with the installer's version resource; its description, which Windows
; shows when it asks to let the uninstaller run, is then made its own (of the same length). A
; signed release signs it after that (makensis runs these in turn), and the installer once written.
!uninstfinalize 'perl "${__FILEDIR__}/NameUninstaller.pl" "%1" "${PRODUCT} ${VERSION} installer" "Uninstall ${PRODUCT} ${VERSION}"' = 0
!ifdef SIGN
    !uninstfinalize '"${SIGN}" "Uninstall ${PRODUCT} ${VERSION}" "%1"' = 0
    !finalize '"${SIGN}" "${PRODUCT} ${VERSION} installer" "%1"' = 0
!endif

; The licence page shows the licence with each paragraph on one line, for the page's box to wrap
; in whatever font and size it has; the file beside the uninstaller keeps its fixed lines.
!tempfile LICENCE_PAGE
!system 'perl "${__FILEDIR__}/UnwrapLicence.pl" "${DOCS}/LICENSE.txt" "${LICENCE_PAGE}"' = 0

!define MUI_ABORTWARNING
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under the GNU General Public License, version 3 or later."
!insertmacro MUI_PAGE_LICENSE "${LICENCE_PAGE}"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is installed in $COMMONFILES64\VST3. Let your host scan for plug-ins to find it."
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from your computer: the plug-in, $COMMONFILES64\VST3\${BUNDLE_NAME}, and the folder below with this uninstaller, the licence and the release notes. Click Uninstall to remove them."
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "Folder:"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

!delfile "${LICENCE_PAGE}"

Var bundleDir
Var inUse       ; the first file found in use, or empty
Var notChecked  ; a file the check leaves out: the uninstaller's own
Var staging     ; where the new files are written before they are moved into place, while it exists

; The entry belongs in the 64-bit registry, where Windows lists 64-bit programs (a 64-bit installer's
; own view, said here so that it does not depend on the stub).
Function .onInit
    SetRegView 64
FunctionEnd

; A run that failed leaves no half-written new files behind, nor folders it made and left empty.
Function .onInstFailed
    ${If} $staging != ""
        SetOutPath "$TEMP"
        RMDir /r "$staging"
        RMDir "$INSTDIR"
        RMDir "$PROGRAMFILES64\${PUBLISHER}"
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64

    ; The copy that removes the uninstaller's own file after an uninstall run in place.
    ClearErrors
    ${GetOptions} $CMDLINE "/REMOVE-AFTER=" $0
    ${IfNot} ${Errors}
        ; SYNCHRONIZE, to wait for that process to end (it has, when it cannot be opened).
        System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r0) p .r1'
        ${If} $1 P<> 0
            System::Call 'kernel32::WaitForSingleObject(p r1, i 60000)'
            System::Call 'kernel32::CloseHandle(p r1)'
        ${EndIf}
        SetShellVarContext all
        Call un.DeleteUninstallerFile
        SetErrorLevel 0
        Quit
    ${EndIf}
FunctionEnd

;===================================================================================================
; Whether a file that a run replaces or removes is in use. Windows keeps a loaded module's file from
; being written or deleted (it can still be renamed), and a program's open file without shared write
; access likewise; opening each file for writing, sharing nothing, finds both before anything is
; changed, so that a run either does all its work or none of it.
!macro DefineInUseCheck un
    ; A callback of Locate: $R9 is the file's path. Locate's own registers stay as they were.
    Function ${un}NoteFileInUse
        Push $0
        Push $1

        ${If} $R9 != $notChecked
            ; GENERIC_WRITE, no sharing, OPEN_EXISTING; the last error follows on the stack.
            System::Call 'kernel32::CreateFileW(w R9, i 0x40000000, i 0, p 0, i 3, i 0, p 0) p .r0 ?e'
            Pop $1
            ${If} $0 = -1
                ; ERROR_SHARING_VIOLATION or ERROR_LOCK_VIOLATION; other errors (a file gone
                ; meanwhile, a read-only file, which NSIS can delete) do not keep a run from its work.
                ${If} $1 = 32
                ${OrIf} $1 = 33
                    StrCpy $inUse $R9
                ${EndIf}
            ${Else}
                System::Call 'kernel32::CloseHandle(p r0)'
            ${EndIf}
        ${EndIf}

        Pop $1
        Pop $0

        ${If} $inUse != ""
            Push "StopLocate"
        ${Else}
            Push ""
        ${EndIf}
    FunctionEnd

    ; Every file under the folder on the stack (none when it does not exist); sets $inUse.
    Function ${un}FindFileInUse
        Exch $0
        ${If} $inUse == ""
        ${AndIf} $0 != ""
        ${AndIf} ${FileExists} "$0\*.*"
            ${${un}Locate} "$0" "/L=F /G=1" "${un}NoteFileInUse"
        ${EndIf}
        Pop $0
    FunctionEnd
!macroend

!insertmacro DefineInUseCheck ""
!insertmacro DefineInUseCheck "un."

; Asks the user to close the program that holds a file, until none is held (Retry) or the user
; cancels; /S cancels at once. A cancel ends the run having changed nothing. The three folders are
; checked (an empty one is skipped); ${what} is what the run would do to a file there, ${cancelled}
; what a cancel leaves.
!macro CheckNothingInUse un first second third what cancelled
    ${Do}
        StrCpy $inUse ""
        Push "${first}"
        Call ${un}FindFileInUse
        Push "${second}"
        Call ${un}FindFileInUse
        Push "${third}"
        Call ${un}FindFileInUse
        ${If} $inUse == ""
            ${Break}
        ${EndIf}

        DetailPrint "In use: $inUse"
        ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "A program has ${PRODUCT} loaded, most likely your DAW or another plug-in host, so ${PRODUCT} cannot be ${what} now.$\r$\n$\r$\nClose that program, then click Retry. Cancel ${cancelled}.$\r$\n$\r$\nIn use: $inUse" /SD IDCANCEL IDRETRY`
            DetailPrint "Nothing was changed."
            SetErrorLevel ${FAILED}
            Abort
        ${EndIf}
    ${Loop}
!macroend

; Ends a run that could not finish, with the reason in the GUI and the failed status.
!macro Fail message
    DetailPrint "${message}"
    MessageBox MB_OK|MB_ICONSTOP "${message}" /SD IDOK
    SetErrorLevel ${FAILED}
    Abort
!macroend

; A file written beforehand into the installer's folder for new files, moved into its place.
!macro MoveIntoPlace name
    Delete "$INSTDIR\${name}"
    ClearErrors
    Rename "$staging\${name}" "$INSTDIR\${name}"
    ${If} ${Errors}
        !insertmacro Fail "$INSTDIR\${name} could not be written. Run this installer again."
    ${EndIf}
!macroend

;===================================================================================================
Section "Install"
    SetShellVarContext all
    StrCpy $bundleDir "$COMMONFILES64\VST3\${BUNDLE_NAME}"
    StrCpy $notChecked ""
    ReadRegStr $6 HKLM "${UNINSTALL_KEY}" "InstallLocation"

    ; Everything this run replaces or removes: the bundle, the installed version's folder and this
    ; version's folder (the same one, unless /D named another).
    !insertmacro CheckNothingInUse "" "$bundleDir" "$6" "$INSTDIR" "replaced" "leaves the installed version as it is"

    ; Everything new is written first into a folder of its own in the uninstaller's, normally on
    ; the VST3 folder's drive, so that a file that cannot be written, on a full disk or in a folder
    ; that cannot be written, ends the run before the installed version is touched (.onInstFailed
    ; removes the folder). Then it only takes moving into place.
    StrCpy $staging "$INSTDIR\~installing"
    RMDir /r "$staging"
    SetOutPath "$staging\${BUNDLE_NAME}"
    File /r "${BUNDLE}\*"
    SetOutPath "$staging"
    File "${DOCS}/LICENSE.txt"
    File "${DOCS}/NEWS.txt"
    File "${DOCS}/THIRD-PARTY-NOTICES.txt"
    ClearErrors
    WriteUninstaller "$staging\${UNINSTALLER}"
    ${If} ${Errors}
        !insertmacro Fail "The uninstaller could not be written to $staging. Nothing was changed."
    ${EndIf}

    ; An older copy installed by an installer goes through its own uninstaller, run in place so
    ; that this waits for it and sees whether it removed everything.
    ${If} $6 != ""
    ${AndIf} ${FileExists} "$6\${UNINSTALLER}"
        DetailPrint "Removing the installed version first"
        ExecWait '"$6\${UNINSTALLER}" /S /KEEP-UNINSTALLER _?=$6' $7
        ${If} $7 != 0
            !insertmacro Fail "The installed version of ${PRODUCT} could not be removed (its uninstaller ended with status $7)."
        ${EndIf}
        Delete "$6\${UNINSTALLER}"
        RMDir "$6"
    ${EndIf}

    ; A copy put there by hand is replaced as a whole, so no file of another version stays behind.
    RMDir /r "$bundleDir"
    ${If} ${FileExists} "$bundleDir\*.*"
        !insertmacro Fail "$bundleDir could not be removed: a program may have loaded ${PRODUCT} meanwhile. Close it and run this installer again."
    ${EndIf}

    ; Into place: the bundle by renaming its folder, or by copying it from another drive.
    CreateDirectory "$COMMONFILES64\VST3"
    ClearErrors
    Rename "$staging\${BUNDLE_NAME}" "$bundleDir"
    ${If} ${Errors}
        ClearErrors
        CopyFiles /SILENT "$staging\${BUNDLE_NAME}" "$COMMONFILES64\VST3"
        ${If} ${Errors}
            !insertmacro Fail "${PRODUCT} could not be copied to $bundleDir. Run this installer again."
        ${EndIf}
    ${EndIf}

    SetOutPath "$INSTDIR"
    !insertmacro MoveIntoPlace "LICENSE.txt"
    !insertmacro MoveIntoPlace "NEWS.txt"
    !insertmacro MoveIntoPlace "THIRD-PARTY-NOTICES.txt"
    !insertmacro MoveIntoPlace "${UNINSTALLER}"
    RMDir /r "$staging"
    StrCpy $staging ""

    ; What Windows shows as the program's size: everything installed, in KiB.
    ${GetSize} "$bundleDir" "/S=0B" $1 $2 $3
    ${GetSize} "$INSTDIR" "/S=0B" $4 $2 $3
    IntOp $1 $1 + $4
    IntOp $1 $1 + 1023
    IntOp $1 $1 / 1024

    ; The entry's commands run the uninstaller in place (_?=), so that whoever runs them waits for
    ; it and gets its exit status; without it an NSIS uninstaller starts a copy of itself and
    ; returns at once.
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" _?=$INSTDIR'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

;===================================================================================================
; An uninstaller cannot delete or even rename its own file while it runs (NSIS keeps it open).
; Run in place, it hands that over to a copy of itself in the temporary folder, started through its
; own stub (as an NSIS uninstaller started without _?= always runs), which waits for this process
; to end and then removes the file and the folders. Run as such a copy, it removes them itself once
; the uninstaller that started it has ended. Run in place by an installer (/KEEP-UNINSTALLER), it
; leaves its file to that installer, which replaces it.
Function un.RemoveUninstaller
    ${If} "$EXEDIR" == "$INSTDIR"
    ${OrIf} "$EXEDIR\" == "$INSTDIR"
        ClearErrors
        ${GetOptions} $CMDLINE "/KEEP-UNINSTALLER" $0
        ${If} ${Errors}
            System::Call 'kernel32::GetCurrentProcessId() i .r0'
            Exec '"$EXEPATH" /S /REMOVE-AFTER=$0'
        ${EndIf}
    ${Else}
        Call un.DeleteUninstallerFile
    ${EndIf}
FunctionEnd

; The uninstaller's file, once the process that ran it has ended (within 10 s).
Function un.DeleteUninstallerFile
    StrCpy $0 "$INSTDIR\${UNINSTALLER}"
    StrCpy $1 0
    ${Do}
        Delete $0
        ${IfNot} ${FileExists} $0
        ${OrIf} $1 >= 100
            ${Break}
        ${EndIf}
        Sleep 100
        IntOp $1 $1 + 1
    ${Loop}
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${PUBLISHER}"
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    StrCpy $bundleDir "$COMMONFILES64\VST3\${BUNDLE_NAME}"
    StrCpy $notChecked "$INSTDIR\${UNINSTALLER}"

    !insertmacro CheckNothingInUse "un." "$bundleDir" "$INSTDIR" "" "removed" "leaves ${PRODUCT} installed"

    ; The folder being removed must not be the current one.
    SetOutPath "$TEMP"

    ; The VST3 folder itself is shared with every other plug-in and stays.
    RMDir /r "$bundleDir"
    ${If} ${FileExists} "$bundleDir\*.*"
        !insertmacro Fail "$bundleDir could not be removed completely: a program may have loaded ${PRODUCT} meanwhile. Close it and run this uninstaller again."
    ${EndIf}

    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\NEWS.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Call un.RemoveUninstaller
SectionEnd
