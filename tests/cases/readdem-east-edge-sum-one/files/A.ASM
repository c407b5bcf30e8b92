        LWMFileHeader  513, 1, 0
        LWMCellID  LWMCELL0, 415, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 31, 0
        LWMPoly2Ex  3, 1, 0, 0
        LWMPoint  256, 0
        LWMPoint  255, 0
        LWMPoint  128, 0
        LWMDataAreaEnd
