#!/usr/bin/env python3
"""Checks a linked program for instructions a processor may lack.

Only the AVX2 and AVX-512 kernels (the functions of the namespaces avx2:: and
avx512::) may use VEX or EVEX instructions or the ymm, zmm and mask registers;
everything else must run on any x86-64 processor. A shared inline function or
template compiled into a kernel unit is the usual way for wide code to leak
out: the linker keeps one of its copies for every caller.

With --unaligned-moves, the kernels may not move vectors with the aligned forms
either (vmovapd, vmovdqa, ...): the Windows stack is only 16-byte aligned, and
GCC spills wide registers there as if it were aligned. Streamed stores
(vmovntdq, ...) have no unaligned form and are no spills: they come only from
the streaming intrinsics, whose destinations the kernels align themselves.

Usage: check_instruction_sets.py --objdump OBJDUMP [--unaligned-moves] PROGRAM...
"""
import argparse
import re
import subprocess
import sys

# The mangled names of the functions in namespaces avx2 and avx512, and of
# the local entities (lambdas) inside them.
KERNEL_PREFIXES = ("_ZN4avx2", "_ZN6avx512", "_ZZN4avx2", "_ZZN6avx512")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
WIDE_REGISTER = re.compile(r"%(?:[yz]mm\d+|k[0-7])\b")
ALIGNED_MOVE = re.compile(r"^vmov(?:ap[sd]|dqa(?:32|64)?)$")
# VEX-encoded mnemonics all start with v; these two legacy ones do too.
LEGACY_V = {"verr", "verw"}


def wide(mnemonic, operands):
    return (mnemonic.startswith("v") and mnemonic not in LEGACY_V) or bool(
        WIDE_REGISTER.search(operands))


def functions(objdump, program):
    """(name, [(mnemonic, operands)]) for every function in the program's code."""
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", program],
                             capture_output=True, text=True, check=True).stdout
    name, body = None, []
    for line in listing.splitlines():
        header = FUNCTION.match(line)
        if header:
            if name is not None:
                yield name, body
            name, body = header.group(1), []
            continue
        parts = line.split("\t")
        if name is None or len(parts) < 2 or not parts[0].strip().endswith(":"):
            continue
        words = parts[1].split(None, 1)
        if words:
            body.append((words[0], words[1] if len(words) > 1 else ""))
    if name is not None:
        yield name, body


def check(objdump, program, unaligned_moves):
    faults = []
    kernels = 0
    for name, body in functions(objdump, program):
        in_kernel = name.startswith(KERNEL_PREFIXES)
        kernels += in_kernel
        for mnemonic, operands in body:
            if not in_kernel and wide(mnemonic, operands):
                faults.append(f"{name}: {mnemonic} {operands} outside the AVX kernels")
                break
            if in_kernel and unaligned_moves and ALIGNED_MOVE.match(mnemonic) and "(" in operands:
                faults.append(f"{name}: aligned vector move {mnemonic} {operands}")
                break
    if kernels == 0:
        faults.append("no AVX kernel found: is this the program that holds them?")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--unaligned-moves", action="store_true")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    failed = False
    for program in args.programs:
        faults = check(args.objdump, program, args.unaligned_moves)
        for fault in faults[:20]:
            print(f"{program}: {fault}", file=sys.stderr)
        failed |= bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
