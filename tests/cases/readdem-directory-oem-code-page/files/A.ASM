        LWMFileHeader  513, 1, 0
        LWMCellID  LWMCELL0, 400, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  128, 0
        LWMDataAreaEnd
