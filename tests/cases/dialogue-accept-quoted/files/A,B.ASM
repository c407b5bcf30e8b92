; source A,B.ASM
