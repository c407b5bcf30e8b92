        LWMFileHeader  513, 1, 0
        LWMCellID  LWMCELL0, 401, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  0, 0
        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 2, 0
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  0, 0
        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 3, 0
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  0, 0
        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 31, 31
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  256, 256
        LWMDataAreaEnd
