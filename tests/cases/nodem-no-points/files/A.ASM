        LWMPoly2Ex  0, 1, 0, 0
        LWMDataAreaEnd
        LWMPoly2  -2, 1, 0, 0
        nop
