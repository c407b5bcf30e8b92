        LWMFileHeader  768, 1, 0
        LWMCellID  LWMCELL0, 400, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly3Ex  1, 1, 0,  2859, 0, 2859, 0
 
      LWMPoint3   128,   1,   0
 


        LWMDataAreaEnd

