#!/bin/sh
# Runs a static test program on an emulated CPU with AVX-512, for machines
# whose own CPU lacks it: Bochs boots Debian's cloud kernel from a CD whose
# initial RAM disk holds the program and init.cpp, which runs it.
#
# usage: run.sh INIT TESTS WORKDIR [TEST-ARGUMENT]...
# Needs Bochs with its BIOS images, isolinux, genisoimage and cpio (Debian:
# bochs bochs-term bochsbios vgabios isolinux syslinux-common genisoimage cpio),
# and apt to fetch the kernel once into WORKDIR. Exits with the tests' status,
# 1 when the machine did not come up with AVX-512 enabled or the run took
# longer than its limit, or 77 (skipped) when the kernel cannot be fetched or
# Bochs cannot be shut in a network namespace of its own.
set -eu
init=$1 tests=$2 work=$3
shift 3
mkdir -p "$work"
cd "$work"

# The kernel the cloud metapackage names today, kept between runs with the
# package's name, version and checksum, which every run prints.
if [ ! -f vmlinuz ]; then
  package=$(apt-cache depends linux-image-cloud-amd64 |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }')
  [ -n "$package" ] || { echo "run.sh: no cloud kernel package known to apt" >&2; exit 77; }
  rm -rf fetch && mkdir fetch
  (cd fetch && apt-get download "$package" >/dev/null 2>&1) ||
    { echo "run.sh: apt-get download $package failed" >&2; exit 77; }
  deb=$(ls fetch/*.deb)
  printf 'kernel: %s %s, sha256 %s\n' "$package" "$(dpkg-deb -f "$deb" Version)" \
    "$(sha256sum < "$deb" | cut -d' ' -f1)" > kernel.txt
  dpkg-deb --fsys-tarfile "$deb" | tar -x -O --wildcards './boot/vmlinuz-*' > vmlinuz.part
  mv vmlinuz.part vmlinuz
  rm -rf fetch
fi
cat kernel.txt

rm -rf root disc && mkdir -p root/tests disc/isolinux
cp "$init" root/init
cp "$tests" root/tests/kez_test
printf '%s\n' "$@" > root/args  # a line each; init skips empty ones
(cd root && find . | cpio -o -H newc --quiet | gzip -1) > disc/initrd.gz
cp vmlinuz disc/vmlinuz
cp /usr/lib/ISOLINUX/isolinux.bin /usr/lib/syslinux/modules/bios/ldlinux.c32 disc/isolinux/
# Bochs 2.7 gives the standard size of the XSAVE area where the compacted
# size belongs (CPUID 0xD.1 EBX); Linux then finds the sizes inconsistent and
# turns XSAVE off, and AVX with it. Without XSAVEC and XSAVES it uses the
# standard form, which Bochs describes right. The CPU is Cannon Lake's, the
# first with VBMI, which the AVX-512 kernel needs (Bochs's Ice Lake and
# Tiger Lake models do not boot this kernel); Bochs puts its protection
# keys' state out of order in the XSAVE area, so they are cleared too.
cat > disc/isolinux/isolinux.cfg <<'EOF'
default tests
prompt 0
timeout 0
label tests
  kernel /vmlinuz
  append initrd=/initrd.gz console=ttyS0,115200 quiet loglevel=3 mitigations=off clearcpuid=xsavec,xsaves,pku
EOF
genisoimage -quiet -o disc.iso -b isolinux/isolinux.bin -c isolinux/boot.cat -no-emul-boot \
  -boot-load-size 4 -boot-info-table disc

# The serial line goes to a file. Debian's Bochs has no display-less build:
# the display is its VNC server, which waits for no viewer and listens on
# every address; it runs in a network namespace of its own, where nothing
# can reach it. Without sync, emulated time follows the instruction count,
# whatever the host's speed.
cat > bochsrc <<'EOF'
megs: 512
cpu: model=corei3_cnl, count=1, ips=50000000
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest
ata0-master: type=cdrom, path=disc.iso, status=inserted
boot: cdrom
com1: enabled=1, mode=file, dev=serial.log
display_library: rfb, options="timeout=0"
clock: sync=none, time0=local
log: bochs.log
panic: action=fatal
error: action=ignore
info: action=ignore
EOF
# Debian's Bochs starts in its debugger: continue, and quit when it stops.
printf 'c\nquit\n' > debugger
isolated=""
for shut in "unshare --net" "unshare --user --map-root-user --net"; do
  if $shut true 2>/dev/null; then isolated=$shut; break; fi
done
[ -n "$isolated" ] || { echo "run.sh: no network namespace for Bochs's display" >&2; exit 77; }
# The run takes about three minutes on one core; past the limit it has hung.
limit=600
rm -f serial.log
timeout "$limit" $isolated bochs -q -f bochsrc -rc debugger > bochs.out 2>&1 < /dev/null ||
  [ $? -ne 124 ] || { echo "run.sh: Bochs still ran after $limit s (serial.log in $work)" >&2; exit 1; }

cat serial.log
if ! grep -q "^enabled:.* avx512bw.* avx512vbmi" serial.log; then
  echo "run.sh: the emulated machine did not enable AVX-512 (bochs.log, bochs.out in $work)" >&2
  exit 1
fi
status=$(sed -n 's/^tests exited with status \([0-9]*\).*/\1/p' serial.log)
[ -n "$status" ] || { echo "run.sh: the tests did not finish (serial.log in $work)" >&2; exit 1; }
exit "$status"
