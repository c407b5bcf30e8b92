; source ABCDEFGH.ASM
