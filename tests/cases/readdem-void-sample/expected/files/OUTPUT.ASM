        LWMFileHeader  768, 1, 0
        LWMCellID  LWMCELL0, 400, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly3Ex  2, 1, 0, -32768, 0, 2850, 0
 
      LWMPoint3   128,   1,   0
      LWMPoint3   1,   1,   255
 


        LWMDataAreaEnd

