; The Quorvane installer: the saver and its palettes into the 64-bit System32
; folder, a settings file every user may write, optionally Quorvane as the
; current user's screen saver, and an uninstaller that takes back only what
; this installer added.
;
; makensis -DVERSION=<quorvane --version> -DSOURCE=<folder with quorvane.scr, palettes.bin,
;          qvrn.ini, quorvane.ico, README-Windows.txt> -DOUTFILE=<setup.exe> quorvane.nsi
;
; Silent: quorvane-setup.exe /S [/SAVER=0]     (the screen-saver choice defaults to yes)
;         uninstall.exe /S [/REMOVESETTINGS]   (a changed settings file stays unless asked)

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!ifndef VERSION
  ; The one version is the project's: scripts/dist.sh asks the tool for it.
  !error "VERSION is not defined: run makensis with -DVERSION=<quorvane --version>"
!endif
!define PRODUCT "Quorvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SETTINGS_FILE "qvrn.ini"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PRODUCT}"
VIAddVersionKey "LegalCopyright" "${PRODUCT} team"

!define MUI_ICON "${SOURCE}\quorvane.ico"
!define MUI_UNICON "${SOURCE}\quorvane.ico"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"


Section "${PRODUCT} screen saver (required)" SecSaver
  SectionIn RO
  SetRegView 64
  ${DisableX64FSRedirection}
  SetOutPath "$SYSDIR"
  File "${SOURCE}\quorvane.scr"
  File "${SOURCE}\palettes.bin"
  ${EnableX64FSRedirection}

  SetOutPath "$INSTDIR"
  File "${SOURCE}\README-Windows.txt"
  File "${SOURCE}\quorvane.ico"

  ; The saver keeps its settings in the Windows directory, which ordinary users
  ; cannot write; the file is made here and opened to every user so that
  ; "Apply" works without administrator rights. A file already there is kept.
  ${IfNot} ${FileExists} "$WINDIR\${SETTINGS_FILE}"
    SetOutPath "$WINDIR"
    File "${SOURCE}\${SETTINGS_FILE}"
    SetOutPath "$INSTDIR"
    ; What it held when made: the uninstaller removes it only while unchanged.
    File "/oname=$INSTDIR\${SETTINGS_FILE}.installed" "${SOURCE}\${SETTINGS_FILE}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "SettingsCreated" 1
  ${EndIf}
  ; Users (S-1-5-32-545): modify.
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$WINDIR\${SETTINGS_FILE}" /grant *S-1-5-32-545:M'
  Pop $0

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} Screen Saver"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT} team"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvane.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntOp $0 $0 + 1024  ; the saver and its palettes in System32
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Make ${PRODUCT} my screen saver" SecChoose
  ; The previous choice comes back on uninstall, if ours is still the one.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "PreviousSaver" "$0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "PreviousSaverActive" "$1"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "ChoseSaver" "1"
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$WINDIR\System32\quorvane.scr"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
SectionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/SAVER=" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 == "0"
    SectionSetFlags ${SecChoose} 0  ; the screen-saver choice, unticked
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetRegView 64
  ${DisableX64FSRedirection}
  Delete "$SYSDIR\quorvane.scr"
  Delete "$SYSDIR\palettes.bin"
  ${EnableX64FSRedirection}

  ; The settings file goes only if this installer made it and it is unchanged,
  ; or the user asks (/REMOVESETTINGS, or Yes in the box).
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "SettingsCreated"
  ${If} $0 == 1
    StrCpy $1 "keep"
    ${GetParameters} $2
    ClearErrors
    ${GetOptions} $2 "/REMOVESETTINGS" $3
    ${IfNot} ${Errors}
      StrCpy $1 "remove"
    ${Else}
      Call un.SettingsUnchanged
      Pop $3
      ${If} $3 == 1
        StrCpy $1 "remove"
      ${Else}
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
          "Your ${PRODUCT} settings ($WINDIR\${SETTINGS_FILE}) were changed. Remove them too?" \
          /SD IDNO IDNO keep
        StrCpy $1 "remove"
        keep:
      ${EndIf}
    ${EndIf}
    ${If} $1 == "remove"
      Delete "$WINDIR\${SETTINGS_FILE}"
    ${EndIf}
  ${EndIf}

  ; Our screen-saver choice goes back to what it was, unless the user chose another since.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "ChoseSaver"
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == "1"
  ${AndIf} $1 == "$WINDIR\System32\quorvane.scr"
    ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "PreviousSaver"
    ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "PreviousSaverActive"
    ${If} $2 == ""
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${Else}
      WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$2"
    ${EndIf}
    ${If} $3 == ""
      DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${Else}
      WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "$3"
    ${EndIf}
  ${EndIf}

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${SETTINGS_FILE}.installed"
  Delete "$INSTDIR\README-Windows.txt"
  Delete "$INSTDIR\quorvane.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

; Pushes 1 when the settings file still holds exactly what the installer put there.
Function un.SettingsUnchanged
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R3 0
  ClearErrors
  FileOpen $R0 "$WINDIR\${SETTINGS_FILE}" r
  IfErrors done
  FileOpen $R1 "$INSTDIR\${SETTINGS_FILE}.installed" r
  IfErrors closeFirst
  StrCpy $R3 1
  loop:
    ClearErrors
    FileReadByte $R0 $R2
    IfErrors firstEnded
    Push $R2
    ClearErrors
    FileReadByte $R1 $R2
    Pop $0
    IfErrors differ
    StrCmp $0 $R2 loop differ
  firstEnded:
    ClearErrors
    FileReadByte $R1 $R2
    IfErrors closeBoth  ; both ended together: the same
  differ:
    StrCpy $R3 0
  closeBoth:
    FileClose $R1
  closeFirst:
    FileClose $R0
  done:
  StrCpy $0 $R3
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  Push $0
FunctionEnd
