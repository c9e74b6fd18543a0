; The quelmor installer: a per-user install of the Windows program folder, without elevation.
;   makensis -DVERSION=1.1.0 -DPROGRAM_DIR=<folder with quelmor.exe> -DOUT_DIR=<folder>
;            [-DPUBLISHER=Norvane] [-DPRODUCT=quelmor] [-DCOPYRIGHT=<line>] [-DICON=<quelmor.ico>]
;            [-DCOMPRESSOR=zlib]
;            [-DSIGN_COMMAND=<command that signs the PE file named after it>] quelmor.nsi
; makes OUT_DIR/quelmor-setup-VERSION.exe (build-installer.sh runs it with the values of
; cmake/product.cmake). With SIGN_COMMAND the uninstaller is signed before it is packed into the
; installer, and the installer once it is written.
;
; Flags: /S, and the program's own /SILENT (both: no window at all) and /NORESTART (accepted; the
; installer never restarts the machine); /D=FOLDER (last, unquoted) installs into FOLDER instead of
; %LOCALAPPDATA%\Programs\quelmor, and later installs and updates go to the folder of the
; installed copy (InstallDirRegKey); /LOG=FILE appends what the run did to FILE (plain text).
;
; Exit codes (installer and uninstaller): 0 done; 1 cancelled by the user; 2 failed (the
; uninstaller: not installed in its folder); 3 refused: the account has no user profile of its own
; (SYSTEM or a service account, as deployment tools run installers by default), so nothing is
; installed into the system's profile: deploy it in the user's context.
; The uninstaller copies itself to a temporary folder and returns at once; "uninstall.exe /S
; _?=FOLDER" (FOLDER: the install folder) runs it in place and returns when it is done, with its
; exit code (it then leaves uninstall.exe and the folder behind).
;
; An upgrade runs while the old program may still be
; running: files in use are renamed away (NAME.old), the new ones written beside them, and the
; renamed ones removed now when possible, else at the next install or at the program's next start
; (quelmor.exe, started from the folder that the uninstall entry's InstallLocation names, removes
; each NAME.old there whose NAME is an *.exe, *.dll or *.so beside it). A per-user installer cannot
; have files removed on reboot: that needs an administrator.
; The customer's enrolment (the key file and the box in Documents) lies outside the program
; folder and is never touched.
;
; Update mode: with /SILENT (what the program passes when it runs a downloaded update) the
; installer starts the newly installed quelmor.exe as its last step, so the new version is on
; screen when the old one closes. It starts it through the desktop's shell, as the signed-in user
; and never elevated, even if the installer itself was run as administrator. /S alone (IT's silent
; install) starts nothing.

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

!ifndef PRODUCT
  !define PRODUCT "quelmor"
!endif
!ifndef COPYRIGHT
  !define COPYRIGHT "Copyright (C) ${PUBLISHER}. Licensed under the Apache License, Version 2.0."
!endif
!ifdef SIGN_COMMAND
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT}"
OutFile "${OUT_DIR}\${PRODUCT}-setup-${VERSION}.exe"
Icon "${ICON}"
UninstallIcon "${ICON}"
; The user's own programs folder (%LOCALAPPDATA%\Programs), or the one given with /D=; no folder
; page. Once installed, the uninstall entry's folder is the default, so an update (which passes no
; /D=) replaces the copy where it is instead of installing a second one.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

; The version block of the installer; NSIS writes the uninstaller from the same stub, so
; uninstall.exe carries it too (with the installer's file name).
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey "OriginalFilename" "${PRODUCT}-setup-${VERSION}.exe"

Page instfiles
UninstPage instfiles

Var UpdateMode
Var LogFile

; Appends the line on the stack to the /LOG= file, if one was asked for.
!macro LOG_FUNCTION PREFIX
  Function ${PREFIX}WriteLog
    Exch $0
    Push $1
    ${If} $LogFile != ""
      ClearErrors
      FileOpen $1 "$LogFile" a
      ${IfNot} ${Errors}
        FileSeek $1 0 END
        FileWrite $1 "$0$\r$\n"
        FileClose $1
      ${EndIf}
    ${EndIf}
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro LOG_FUNCTION ""
!insertmacro LOG_FUNCTION "un."
!macro LOG TEXT
  Push "${TEXT}"
  !ifdef __UNINSTALL__
    Call un.WriteLog
  !else
    Call WriteLog
  !endif
!macroend

; The account must have a profile of its own: SYSTEM and the service accounts have theirs below
; the Windows folder (system32\config\systemprofile, ServiceProfiles), and a per-user install
; there reaches no user. Refuses with exit code 3 and a log line.
!macro REFUSE_WITHOUT_PROFILE
  StrLen $R2 "$WINDIR\"
  StrCpy $R3 "$LOCALAPPDATA" $R2
  StrCpy $R4 "$PROFILE" $R2
  ${If} "$LOCALAPPDATA" == ""
  ${OrIf} "$PROFILE" == ""
  ${OrIf} $R3 == "$WINDIR\"
  ${OrIf} $R4 == "$WINDIR\"
    !insertmacro LOG "refused: no user profile (profile: '$PROFILE', local application data: '$LOCALAPPDATA'); run it as the user (exit code 3)"
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} installs for one user: run it as that user, not as SYSTEM or a service account." /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  StrCpy $UpdateMode 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LOG=" $LogFile
  ${If} ${Errors}
    StrCpy $LogFile ""
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
    StrCpy $UpdateMode 1
  ${EndIf}
  !insertmacro LOG "${PRODUCT} ${VERSION} setup: $R0"
  !insertmacro REFUSE_WITHOUT_PROFILE
FunctionEnd

Function .onInstFailed
  !insertmacro LOG "failed (exit code 2)"
FunctionEnd

Function .onUserAbort
  !insertmacro LOG "cancelled by the user (exit code 1)"
FunctionEnd

; The last step of an update: the new version back on screen, as the user who ran the update.
Function .onInstSuccess
  ${If} $UpdateMode = 1
    ; Through the desktop's shell (explorer.exe), which runs as the signed-in user without
    ; elevation, so the program never inherits an elevated token from its installer.
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\quelmor.exe"'
  ${EndIf}
FunctionEnd

; Renames a file of the old version away ($R9: its path), so that a file in use can be replaced.
Function RenameAway
  Delete "$R9.old"
  Rename "$R9" "$R9.old"
  Push $0
FunctionEnd

; Removes a renamed file ($R9); one still in use stays until the next install or the program's
; next start removes it.
Function RemoveRenamed
  Delete "$R9"
  Push $0
FunctionEnd

Section "Install"
  !insertmacro LOG "installing into $INSTDIR"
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
  !insertmacro LOG "installed ${VERSION} into $INSTDIR (exit code 0)"
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LOG=" $LogFile
  ${If} ${Errors}
    StrCpy $LogFile ""
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  !insertmacro LOG "${PRODUCT} ${VERSION} uninstall: $R0"
FunctionEnd

Function un.onUninstFailed
  !insertmacro LOG "failed (exit code 2)"
FunctionEnd

Section "Uninstall"
  ; Only the folder this installer made: an uninstaller copied elsewhere removes nothing.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != "$INSTDIR"
  ${OrIfNot} ${FileExists} "$INSTDIR\quelmor.exe"
    !insertmacro LOG "not installed in $INSTDIR (exit code 2)"
    Abort "${PRODUCT} is not installed in $INSTDIR"
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  RMDir /r "$INSTDIR"
  !insertmacro LOG "uninstalled from $INSTDIR (exit code 0)"
SectionEnd
