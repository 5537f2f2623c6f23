# Sourced by the scripts that run the server against the simulated arm: writes
# the registry file of a fresh root before the server's first start, so that it
# reads these settings rather than writing its defaults (whose arm address is a
# real arm's): the current arm over TCP at 127.0.0.1, the arm model settings and
# an empty Directories area.
#   write_arm_registry "$KELT_ROOT/registry/HKLM.reg"
write_arm_registry() {
  mkdir -p "$(dirname "$1")"
  cat >"$1" <<'EOF_REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Halvik\Kelt\Arm]
"Type"="Orx"
"CommType"="TCP"
"IPAddress"="127.0.0.1"
"IPMask"="255.255.255.0"
"NumberOfReadings"=dword:00000001
"DelayBetweenReadings"=dword:00000000
"TakeDataOnMouse"=dword:00000004

[HKEY_LOCAL_MACHINE\Software\Halvik\Kelt\ArmModel]
"UseDirectionsGeneration"=dword:00000001
"UseStandardDeviation"=dword:00000001
"StandardDeviationThreshold"=dword:00000002

[HKEY_LOCAL_MACHINE\Software\Halvik\Kelt\Directories]
EOF_REG
}
