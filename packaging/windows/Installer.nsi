; The Windows installer: puts the VST3 bundle into the system's VST3 folder, the licence, the
; release notes and the third-party notices beside its uninstaller, and registers the uninstaller
; in the list of installed programs. Built by the Windows build's tarsel-installer target, which
; passes the defines below (DOCS: a folder with LICENSE.txt, NEWS.txt and THIRD-PARTY-NOTICES.txt):
;   makensis -DVERSION=x.y.z -DBUNDLE=<bundle folder> -DDOCS=<folder> -DOUTFILE=<exe> Installer.nsi

; A 64-bit installer for a 64-bit plug-in: 32-bit Windows refuses to start it with its own message
; ("This app can't run on your PC"), and installs nothing. (A 32-bit installer could refuse in words of
; its own, but could not be tested here: Wine runs 32-bit programs only on a kernel that does.)
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Vorn Tarsel Opto"
!define PUBLISHER "Vorn Audio"
!define BUNDLE_NAME "${PRODUCT}.vst3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"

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
; shows when it asks to let the uninstaller run, is then made its own (of the same length).
!uninstfinalize 'perl "${__FILEDIR__}/NameUninstaller.pl" "%1" "${PRODUCT} ${VERSION} installer" "Uninstall ${PRODUCT} ${VERSION}"' = 0

!define MUI_ABORTWARNING
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under the GNU General Public License, version 3 or later."
!insertmacro MUI_PAGE_LICENSE "${DOCS}/LICENSE.txt"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is installed in $COMMONFILES64\VST3. Let your host scan for plug-ins to find it."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Var bundleDir

; The entry belongs in the 64-bit registry, where Windows lists 64-bit programs (a 64-bit installer's
; own view, said here so that it does not depend on the stub).
Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Install"
    SetShellVarContext all
    StrCpy $bundleDir "$COMMONFILES64\VST3\${BUNDLE_NAME}"

    ; An older copy installed by an installer goes through its own uninstaller, run in place so
    ; that this waits for it (it would otherwise copy itself away and return at once).
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
        DetailPrint "Removing the installed version first"
        ExecWait '"$0\${UNINSTALLER}" /S _?=$0'
        Delete "$0\${UNINSTALLER}"
        RMDir "$0"
    ${EndIf}

    ; A copy put there by hand is replaced as a whole, so no file of another version stays behind.
    RMDir /r "$bundleDir"

    SetOutPath "$bundleDir"
    File /r "${BUNDLE}\*"

    SetOutPath "$INSTDIR"
    File "${DOCS}/LICENSE.txt"
    File "${DOCS}/NEWS.txt"
    File "${DOCS}/THIRD-PARTY-NOTICES.txt"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ${GetSize} "$bundleDir" "/S=0K" $1 $2 $3
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all

    ; The VST3 folder itself is shared with every other plug-in and stays.
    RMDir /r "$COMMONFILES64\VST3\${BUNDLE_NAME}"

    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\NEWS.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${PUBLISHER}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
