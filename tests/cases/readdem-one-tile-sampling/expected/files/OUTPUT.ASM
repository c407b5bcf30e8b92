        LWMFileHeader  768, 1, 0
        LWMCellID  LWMCELL0, 400, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly3Ex  4, 1, 0,  2850, 0, 7633, 0
 
      LWMPoint3   128,   1,   0
      LWMPoint3   136,   1,   0
      LWMPoint3   1,   1,   0
      LWMPoint3   255,   255,   7
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 31, 31
        LWMPoly3Ex  2, 1, 0,  2850, 0, 7633, 0
 
      LWMPoint3   1,   1,   248
      LWMPoint3   256,   256,   255
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 10, 20
        LWMPoly3Ex  1, 1, 0,  2850, 0, 7633, 0
 
      LWMPoint3   100,   50,   152
 


        LWMDataAreaEnd

