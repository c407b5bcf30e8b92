        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  1, 2
