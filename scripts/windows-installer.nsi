; The Windows installer of Wertal, built by scripts/windows.sh:
;   makensis -DSTAGE=<folder with wertal.exe and its DLLs> -DOUTFILE=<...>/Wertal-setup.exe windows-installer.nsi
; Installs into Program Files (64-bit), with a Start menu entry and an uninstaller; /S installs
; silently. The Firebird client is not shipped: Wertal uses the office's own.
; A 64-bit installer for a 64-bit program: it writes the 64-bit registry and Program Files.
Target amd64-unicode
!include "MUI2.nsh"

!ifndef STAGE
  !error "STAGE (the folder with wertal.exe) is not given"
!endif
!ifndef OUTFILE
  !define OUTFILE "Wertal-setup.exe"
!endif

Name "Wertal"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Wertal"
InstallDirRegKey HKLM "Software\Wertal" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Polish"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Wertal"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Wertal" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*.*"
  WriteUninstaller "$INSTDIR\Odinstaluj.exe"
  WriteRegStr HKLM "Software\Wertal" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Wertal"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Odinstaluj.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Odinstaluj.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\wertal.exe"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The Start menu entry for every user of the machine.
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Wertal"
  CreateShortcut "$SMPROGRAMS\Wertal\Wertal.lnk" "$INSTDIR\wertal.exe"
  CreateShortcut "$SMPROGRAMS\Wertal\Odinstaluj Wertal.lnk" "$INSTDIR\Odinstaluj.exe"
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Wertal\Wertal.lnk"
  Delete "$SMPROGRAMS\Wertal\Odinstaluj Wertal.lnk"
  RMDir "$SMPROGRAMS\Wertal"
  ; Only what the installer put there: a fbclient.dll the office laid beside the program stays.
  Delete "$INSTDIR\wertal.exe"
  Delete "$INSTDIR\qt.conf"
  ; Every file and folder the installer laid down, listed by scripts/windows.sh.
  !include "${STAGE}/../uninstall-files.nsh"
  Delete "$INSTDIR\Odinstaluj.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Wertal"
SectionEnd
