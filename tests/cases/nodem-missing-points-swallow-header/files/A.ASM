        LWMPoly2Ex  4, 1, 0, 0
        LWMPoint  1, 2
        LWMPoint  3, 4
        LWMPoly2Ex  2, 1, 0, 0    ; swallowed
        LWMPoint  5, 6
        LWMPoint  7, 8
        LWMDataAreaEnd
