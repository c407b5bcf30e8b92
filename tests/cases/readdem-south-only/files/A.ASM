        LWMFileHeader  513, 1, 0
        LWMCellID  LWMCELL0, 400, 128
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly2Ex  2, 1, 0, 0
        LWMPoint  0, 0
        LWMPoint  128, 128
        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 31, 31
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  256, 256
        LWMDataAreaEnd
