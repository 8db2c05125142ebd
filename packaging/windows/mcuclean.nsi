; The Windows installer: both programs with Qt's DLLs, plugins and Chinese
; texts, Start-menu entries and an uninstaller that removes exactly what was
; installed. scripts/windows/package.sh passes VERSION, OUTFILE, ICON and the
; two file lists it makes from the staged folder.
Unicode true
; The 64-bit stub: the programs are 64-bit, and so are the folder and the
; registry view it writes.
Target amd64-unicode

!include "x64.nsh"

Name "mcuclean ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\mcuclean"
InstallDirRegKey HKLM "Software\mcuclean" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\mcuclean"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "mcuclean"
  !include "${INSTALL_FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\mcuclean"
  ; The window's entry shows the icon mcuclean.exe carries.
  CreateShortcut "$SMPROGRAMS\mcuclean\mcuclean.lnk" "$INSTDIR\mcuclean.exe" "" "$INSTDIR\mcuclean.exe" 0
  CreateShortcut "$SMPROGRAMS\mcuclean\README.lnk" "$INSTDIR\README.txt"
  CreateShortcut "$SMPROGRAMS\mcuclean\Uninstall mcuclean.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\mcuclean" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "mcuclean"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mcuclean.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The window draws its Chinese texts with WenQuanYi Micro Hei where it is
  ; installed, else with the Chinese font Windows has.
  DetailPrint "Chinese texts: WenQuanYi Micro Hei if installed, else Windows' own Chinese font (see README.txt)"
SectionEnd

Section "Uninstall"
  !include "${UNINSTALL_FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\mcuclean\mcuclean.lnk"
  Delete "$SMPROGRAMS\mcuclean\README.lnk"
  Delete "$SMPROGRAMS\mcuclean\Uninstall mcuclean.lnk"
  RMDir "$SMPROGRAMS\mcuclean"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\mcuclean"
SectionEnd
