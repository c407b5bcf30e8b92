; no polygon at all
        LWMFileHeader  7680, 1, 513    ; 513 twice
        LWMFileHeader  1, 2, 3
        LWMCellID  LWMCELL0, 400, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 4, 6
        LWMPoint  10, 20
        LWMDataAreaEnd

