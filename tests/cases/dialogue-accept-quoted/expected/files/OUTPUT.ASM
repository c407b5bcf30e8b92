; source A,B.ASM

