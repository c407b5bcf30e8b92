        LWMPoly2Ex  2, 1, 0, 0
        LWMPoint  1, 2
        LWMPoint  3, 4
        LWMPoint  5, 6 ; surplus
        LWMDataAreaEnd
