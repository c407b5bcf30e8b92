; source MÜNCHENX.ASM
