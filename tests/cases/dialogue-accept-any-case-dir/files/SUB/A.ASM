; source SUB/A.ASM
