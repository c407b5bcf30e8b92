        LWMFileHeader  768, 1, 0
        LWMCellID  LWMCELL0, 400, 120
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0
        LWMPoly3Ex  1, 1, 0,  600, 0, 13200, 0
 
      LWMPoint3  -300,   1,   45
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, -40, 0
        LWMPoly3Ex  1, 1, 0,  600, 0, 13200, 0
 
      LWMPoint3   1,   1,   33
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 40, 0
        LWMPoly3Ex  1, 1, 0,  600, 0, 13200, 0
 
      LWMPoint3   1,   1,   57
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 0, -20
        LWMPoly3Ex  1, 1, 0,  600, 0, 13200, 0
 
      LWMPoint3   1,   1,   0
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 0, 100
        LWMPoly3Ex  1, 1, 0,  600, 0, 13200, 0
 
      LWMPoint3   1,   1,   243
 


        LWMDataAreaEnd
        LWMDataAreaDrawPolygons  0, 0, 1, 40, 100
        LWMPoly3Ex  1, 1, 0,  600, 0, 13200, 0
 
      LWMPoint3   1,   1,   255
 


        LWMDataAreaEnd

