        LWMFileHeader  513, 1, 0
        LWMCellID  LWMCELL0, 400, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  -300, 0
        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, -40, 0
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  0, 0
        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 40, 0
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  0, 0
        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 0, -20
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  0, 0
        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 100
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  0, 0
        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 40, 100
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  0, 0
        LWMDataAreaEnd
