; The Windows installer of regiscan, built with NSIS (makensis) by scripts/release:
;   makensis -DRELEASE_H=... -DSCR=... -DICON=... -DTEXTS=... -DOUTFILE=... installer.nsi
; RELEASE_H is the build's app/release.h (the version and the copyright come from it), SCR the
; built regiscan.scr, ICON its .ico, TEXTS the folder with README.txt and LICENSE.txt (CRLF).
; A 64-bit installer for all users: it writes the 64-bit System32, where Screen Saver Settings
; lists the savers, and the 64-bit registry, with no redirection in between.

Unicode true
Target amd64-unicode
; No file's time goes into the installer, so that every build of one tree is the same file.
SetDateSave off
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!searchparse /file "${RELEASE_H}" `#define REGISCAN_VERSION "` VERSION `"`
!searchparse /file "${RELEASE_H}" `#define REGISCAN_VERSION_MAJOR ` VERSION_MAJOR
!searchparse /file "${RELEASE_H}" `#define REGISCAN_VERSION_MINOR ` VERSION_MINOR
!searchparse /file "${RELEASE_H}" `#define REGISCAN_VERSION_PATCH ` VERSION_PATCH
!searchparse /file "${RELEASE_H}" `#define REGISCAN_COPYRIGHT "` COPYRIGHT `"`

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\regiscan"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SETTINGS_KEY "Software\regiscan"

Name "regiscan"
Caption "regiscan ${VERSION} Setup"
BrandingText "regiscan ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\regiscan"

VIProductVersion "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.0"
VIFileVersion "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.0"
VIAddVersionKey "ProductName" "regiscan"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "regiscan ${VERSION} Setup"
VIAddVersionKey "CompanyName" "the regiscan maintainers"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}. MIT licence."

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; The licence is shown for what it says, not to be accepted: it asks nothing of the user.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "regiscan is free software under the MIT licence above."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open Screen Saver Settings"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenScreenSaverSettings
!define MUI_FINISHPAGE_RUN_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${TEXTS}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; SystemParametersInfo's action that switches the screen saver on, and its flags: write the user's
; profile and tell every window.
!define SPI_SETSCREENSAVEACTIVE 0x0011
!define SPIF_UPDATE_AND_SEND 0x0003

Section "regiscan screen saver" SectionSaver
  SectionIn RO
  SetOutPath "$SYSDIR"
  File "${SCR}"
  SetOutPath "$INSTDIR"
  File "${TEXTS}\README.txt"
  File "${TEXTS}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "regiscan"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "the regiscan maintainers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$SYSDIR\regiscan.scr,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as Settings -> Apps reads it: the screen saver and the texts.
  SectionGetSize ${SectionSaver} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Make regiscan the current screen saver" SectionCurrent
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$SYSDIR\regiscan.scr"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_UPDATE_AND_SEND})'
SectionEnd

; Windows without UAC, or an account that cannot be raised, runs the installer unelevated: it
; then could write neither System32 nor the machine's uninstall entry, so it says so and stops
; with ERROR_ELEVATION_REQUIRED.
!macro NEED_ADMIN
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "regiscan is installed for all users and needs an administrator." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
!macroend
Function .onInit
  !insertmacro NEED_ADMIN
FunctionEnd
Function un.onInit
  !insertmacro NEED_ADMIN
FunctionEnd

Function OpenScreenSaverSettings
  Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
FunctionEnd

Section "Uninstall"
  Delete "$SYSDIR\regiscan.scr"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  ; The current screen saver is left alone unless it is regiscan, wherever that was installed from.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${GetFileName} "$0" $1
  ${If} $1 == "regiscan.scr"
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${EndIf}
SectionEnd
