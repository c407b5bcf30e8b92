; before the polygon
        LWMFileHeader  513, 1, 0
        LWMPoly2Ex  3, 1, 0, 0
        LWMPoint  1, 2
; inside the polygon
        LWMPoint  3, 4
