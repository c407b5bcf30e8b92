; source ABCDEFGH.ASM

