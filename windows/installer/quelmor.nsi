; The quelmor installer: a per-user install of the Windows program folder, without elevation.
;   makensis -DVERSION=1.1.0 -DPROGRAM_DIR=<folder with quelmor.exe> -DOUT_DIR=<folder>
;            [-DPUBLISHER=Norvane] [-DICON=<quelmor.ico>] [-DCOMPRESSOR=zlib] quelmor.nsi
; makes OUT_DIR/quelmor-setup-VERSION.exe (build-installer.sh runs it and signs the result).
;
; Flags: /S, and the program's own /SILENT (both: no window at all) and /NORESTART (accepted; the
; installer never restarts the machine). An upgrade runs while the old program may still be
; running: files in use are renamed away, the new ones written beside them, and the renamed ones
; removed now when possible, else at the next install or on reboot. The customer's enrolment (the
; key file and the box in Documents) lies outside the program folder and is never touched.

; A 64-bit installer for the 64-bit program (it also runs where only 64-bit Wine is installed).
Target amd64-unicode
; What customers download is compressed with solid LZMA (the smallest); the tests that build an
; installer of the whole program at every run may ask for zlib (-DCOMPRESSOR=zlib), many times faster.
!ifndef COMPRESSOR
  !define COMPRESSOR "/SOLID lzma"
!endif
SetCompressor ${COMPRESSOR}
RequestExecutionLevel user
ManifestSupportedOS all

!ifndef VERSION
  !error "VERSION is required (x.y.z)"
!endif
!ifndef PROGRAM_DIR
  !error "PROGRAM_DIR is required (the folder holding quelmor.exe)"
!endif
!ifndef OUT_DIR
  !define OUT_DIR "."
!endif
!ifndef PUBLISHER
  !define PUBLISHER "Norvane"
!endif
!ifndef ICON
  !define ICON "${__FILEDIR__}\..\host\resources\quelmor.ico"
!endif

!define PRODUCT "quelmor"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT}"
OutFile "${OUT_DIR}\${PRODUCT}-setup-${VERSION}.exe"
Icon "${ICON}"
UninstallIcon "${ICON}"
; The user's own programs folder (%LOCALAPPDATA%\Programs), fixed: no folder page.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"
VIAddVersionKey "OriginalFilename" "${PRODUCT}-setup-${VERSION}.exe"

Page instfiles
UninstPage instfiles

Function .onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
FunctionEnd

; Renames a file of the old version away ($R9: its path), so that a file in use can be replaced.
Function RenameAway
  Delete "$R9.old"
  Rename "$R9" "$R9.old"
  Push $0
FunctionEnd

; Removes a renamed file ($R9); one still in use goes when the machine restarts.
Function RemoveRenamed
  Delete /REBOOTOK "$R9"
  Push $0
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\quelmor.exe"
    ${Locate} "$INSTDIR" "/L=F /M=*.old" "RemoveRenamed"
    ${Locate} "$INSTDIR" "/L=F /M=*.exe" "RenameAway"
    ${Locate} "$INSTDIR" "/L=F /M=*.dll" "RenameAway"
    ${Locate} "$INSTDIR" "/L=F /M=*.so" "RenameAway"
  ${EndIf}
  SetOverwrite on
  File /r "${PROGRAM_DIR}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${Locate} "$INSTDIR" "/L=F /M=*.old" "RemoveRenamed"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quelmor.exe" "" "$INSTDIR\quelmor.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quelmor.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Only the folder this installer made: an uninstaller copied elsewhere removes nothing.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != "$INSTDIR"
  ${OrIfNot} ${FileExists} "$INSTDIR\quelmor.exe"
    Abort "${PRODUCT} is not installed in $INSTDIR"
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  RMDir /r /REBOOTOK "$INSTDIR"
SectionEnd
