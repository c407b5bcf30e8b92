; source MÜNCHENX.ASM

