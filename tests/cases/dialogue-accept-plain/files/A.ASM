; source A.ASM
