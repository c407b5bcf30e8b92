; source SUB/A.ASM

