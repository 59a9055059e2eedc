# scripts/runs32.sh: sourced by the install, build, test, run and bench scripts.
# Finds out whether this machine runs 32-bit code, the kind the product tovra.exe is made of:
# some kernels are built without 32-bit support and refuse it ("Exec format error"), so a tiny
# static 32-bit Linux program is assembled, linked and started; only its output is believed.
# Provides: runs_32bit_code (status 0 when the machine runs it), pick_runnable_build (below)
# and TOVRA_RUNS_32BIT (yes or no, exported, so the scripts started from here do not probe
# again). Setting TOVRA_RUNS_32BIT=no beforehand makes the scripts behave as on a machine
# that cannot.

probe_32bit_code() {
  local dir status
  command -v as >/dev/null && command -v ld >/dev/null || return 1
  dir=$(mktemp -d) || return 1
  cat >"$dir/probe.s" <<'ASM'
        .globl _start
        .text
_start: movl $4, %eax           # write(1, message, length)
        movl $1, %ebx
        movl $message, %ecx
        movl $length, %edx
        int $0x80
        movl $1, %eax           # exit(0)
        xorl %ebx, %ebx
        int $0x80
        .data
message: .ascii "32-bit code runs\n"
        .set length, . - message
ASM
  status=1
  if as --32 -o "$dir/probe.o" "$dir/probe.s" 2>/dev/null &&
     ld -m elf_i386 -o "$dir/probe" "$dir/probe.o" 2>/dev/null &&
     [ "$("$dir/probe" 2>/dev/null)" = "32-bit code runs" ]; then
    status=0
  fi
  rm -rf "$dir"
  return $status
}

runs_32bit_code() {
  if [ -z "${TOVRA_RUNS_32BIT:-}" ]; then
    if probe_32bit_code; then TOVRA_RUNS_32BIT=yes; else TOVRA_RUNS_32BIT=no; fi
    export TOVRA_RUNS_32BIT
  fi
  [ "$TOVRA_RUNS_32BIT" = yes ]
}

# Sets target (the build folder's name), loader (the Wine program that starts it) and
# target_label (what to tell the user) for the build a script should run: the product where
# the machine runs 32-bit code, its x86_64 twin elsewhere.
pick_runnable_build() {
  if runs_32bit_code; then
    target=i686 loader=/usr/lib/wine/wine
    target_label="the i686 build, the product"
  else
    target=x86_64 loader=/usr/lib/wine/wine64
    target_label="the x86_64 twin of the product (this machine does not run 32-bit code)"
  fi
}
