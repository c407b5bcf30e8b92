        LWMFileHeader  768, 1, 0
        LWMCellID  LWMCELL0, 400, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly3Ex  3, 1, 0,  0, 0, 5268, 0
 
      LWMPoint3   1,   1,   255
      LWMPoint3   120,   1,   255
      LWMPoint3   128,   1,   7
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 1
        LWMPoly3Ex  1, 1, 0,  0, 0, 5268, 0
 
      LWMPoint3   1,   1,   0
 


        LWMDataAreaEnd

