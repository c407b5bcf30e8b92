; source A.ASM

