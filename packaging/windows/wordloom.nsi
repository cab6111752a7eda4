; The Windows installer: a per-user install (no administrator rights) of the desktop program, its
; console companion and the WebView2 loader, a Start-menu entry, the program folder on the user's
; PATH (a component, on by default), and an uninstaller that takes them away again and leaves the
; user's settings and log in place. Built by makensis with:
;   -DVERSION=1.2.3 -DBUILD_DIR=<folder with wordloom.exe and wordloom.com>
;   -DLOADER=<WebView2Loader.dll> -DICON=<wordloom.ico> -DOUTFILE=<installer to write>

; A 64-bit installer, like the program it installs.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "WordFunc.nsh"
!include "WinMessages.nsh"

!define APP_NAME "Wordloom"
!define APP_ID "app.wordloom.Wordloom"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
; Where the WebView2 runtime registers itself (per machine, and per user).
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${APP_NAME}"
Icon "${ICON}"
UninstallIcon "${ICON}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP_NAME} installer"
VIAddVersionKey "LegalCopyright" "The ${APP_NAME} developers"

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; Tells the user plainly when the WebView2 runtime is missing and offers its download page.
Function CheckWebView2
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  StrCmp $0 "" 0 found
  ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  StrCmp $0 "" 0 found
  ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  StrCmp $0 "" 0 found
  IfSilent found
  MessageBox MB_YESNO|MB_ICONEXCLAMATION "${APP_NAME} shows its windows with the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\nOpen its download page now? ${APP_NAME} starts once the runtime is installed." IDNO found
  ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
found:
FunctionEnd

; The user's PATH (HKCU\Environment) into $0, and into $1 whether it may be edited: 1 when it
; reads whole or does not exist yet, 0 when it exists but cannot be read here (longer than
; NSIS's strings, or not a string); such a PATH is left alone rather than cut short.
!macro ReadUserPath prefix
Function ${prefix}ReadUserPath
  StrCpy $1 1
  ClearErrors
  ReadRegStr $0 HKCU "Environment" "Path"
  IfErrors 0 done
  StrCpy $0 ""
  StrCpy $2 0
next_value:
  ClearErrors
  EnumRegValue $3 HKCU "Environment" $2
  IfErrors done
  StrCmp $3 "" done
  StrCmp $3 "Path" 0 +3
  StrCpy $1 0
  Goto done
  IntOp $2 $2 + 1
  Goto next_value
done:
FunctionEnd
!macroend
!insertmacro ReadUserPath ""
!insertmacro ReadUserPath "un."

; Tells running programs (Explorer, and the consoles it starts from now on) that PATH changed.
!macro AnnounceEnvironmentChange
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

Section "Wordloom" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${BUILD_DIR}\wordloom.exe"
  File "${BUILD_DIR}\wordloom.com"
  File "${LOADER}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\wordloom.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The ${APP_NAME} developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\wordloom.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  Call CheckWebView2
SectionEnd

; A console anywhere then finds `wordloom` (wordloom.com).
Section "Add to PATH" SecPath
  Call ReadUserPath
  StrCmp $1 1 0 path_unreadable
  ${WordAdd} "$0" ";" "+$INSTDIR" $4
  StrCmp $4 $0 path_done
  ; A result that fills NSIS's whole string may have been cut short: never written.
  StrLen $5 $4
  IntOp $6 ${NSIS_MAX_STRLEN} - 1
  IntCmp $5 $6 path_unreadable path_write path_unreadable
path_write:
  WriteRegExpandStr HKCU "Environment" "Path" $4
  !insertmacro AnnounceEnvironmentChange
  Goto path_done
path_unreadable:
  DetailPrint "Your PATH is too long to add $INSTDIR to it here; add it in the system's settings."
path_done:
SectionEnd

; Removes what the installer put there; the settings (roaming application data) and the log
; (local application data) are the user's and stay.
Section "Uninstall"
  Delete "$INSTDIR\wordloom.exe"
  Delete "$INSTDIR\wordloom.com"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The run-at-login entry, when the user turned it on.
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "${APP_NAME}"

  ; The program folder on the user's PATH, when it is there; the rest of PATH stays as it is.
  Call un.ReadUserPath
  StrCmp $1 1 0 path_done
  ${un.WordAdd} "$0" ";" "-$INSTDIR" $4
  StrCmp $4 $0 path_done
  StrCmp $4 "" 0 path_write
  DeleteRegValue HKCU "Environment" "Path"
  Goto path_announce
path_write:
  WriteRegExpandStr HKCU "Environment" "Path" $4
path_announce:
  !insertmacro AnnounceEnvironmentChange
path_done:
SectionEnd
