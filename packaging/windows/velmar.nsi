; The Velmar installer: per user, without administrator rights, in
; %LOCALAPPDATA%\Programs\Velmar, with Start-menu and desktop shortcuts and an entry in
; the list of installed programs. The uninstaller removes the program's own files only:
; the seller's pictures (Pictures\Velmar), job list and settings (%APPDATA%\velmar)
; stay. Made by scripts/windows:
;   makensis -DVERSION=1.1.0 -DSTAGE=<folder of the portable copy> -DICON=<velmar.ico>
;            -DOUTFILE=<setup.exe> velmar.nsi
Unicode true
; 64-bit stubs: Velmar is a 64-bit program, and Debian's Wine, which tests the
; installer, runs 64-bit programs only.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define NAME "Velmar"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmar"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Velmar"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${NAME}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${NAME}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "见 licenses 文件夹"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\velmar.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动 Velmar"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "阅读说明 (README.txt)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; Shortcuts and the uninstall entry are the current user's.
Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Velmar" Main
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\velmar.exe"
  File "${STAGE}\velmar-harvest.exe"
  File "${STAGE}\README.txt"
  SetOutPath "$INSTDIR\translations"
  File "${STAGE}\translations\*.qm"
  SetOutPath "$INSTDIR\licenses"
  File "${STAGE}\licenses\*.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\Velmar.lnk" "$INSTDIR\velmar.exe" "" "$INSTDIR\velmar.exe" 0
  CreateShortCut "$DESKTOP\Velmar.lnk" "$INSTDIR\velmar.exe" "" "$INSTDIR\velmar.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmar.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Only what the installer put there: a folder the seller keeps files in is never
; removed with what it holds.
Section "Uninstall"
  Delete "$SMPROGRAMS\Velmar.lnk"
  Delete "$DESKTOP\Velmar.lnk"
  Delete "$INSTDIR\velmar.exe"
  Delete "$INSTDIR\velmar-harvest.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\translations\*.qm"
  RMDir "$INSTDIR\translations"
  Delete "$INSTDIR\licenses\*.txt"
  RMDir "$INSTDIR\licenses"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
